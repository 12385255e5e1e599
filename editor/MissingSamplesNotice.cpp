/*
 * A notice that holds its text as lines: a heading naming the instrument, then up to a fixed
 * number of lines for samples. setSamples rebuilds those lines, paint draws them beside the
 * dismiss button, and resized places that button. getWantedHeight grows with the line count, so
 * the editor sizes the note after setSamples.
 */
#include "MissingSamplesNotice.h"

#include "EditorConfig.h"

MissingSamplesNotice::MissingSamplesNotice() : dismissButton(editor::notice::dismissText)
{
    // Dismissing only hides the note; its lines stay until the next setSamples.
    dismissButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(dismissButton);
}

void MissingSamplesNotice::setSamples(const juce::String& instrumentName, const juce::StringArray& samples)
{
    lines.clear();
    lines.add(editor::notice::headingStart + instrumentName + editor::notice::headingEnd);
    // Past the limit, one name slot gives way to a count line, so there are never more than
    // maxSamplesShown sample lines. With a limit of 10 and 25 samples, 9 names show and the count
    // line says 16.
    const int shown = samples.size() > editor::notice::maxSamplesShown ? editor::notice::maxSamplesShown - 1
                                                                       : samples.size();
    for (int i = 0; i < shown; ++i)
        lines.add(samples[i]);
    if (shown < samples.size())
        lines.add(editor::notice::andMore + juce::String(samples.size() - shown) + editor::notice::more);
    resized();
    repaint();
}

int MissingSamplesNotice::getWantedHeight() const
{
    return editor::notice::margin * 2 + lines.size() * editor::notice::lineHeight;
}

void MissingSamplesNotice::paint(juce::Graphics& g)
{
    g.fillAll(editor::notice::background);
    g.setColour(editor::notice::border);
    g.drawRect(getLocalBounds());
    g.setColour(editor::notice::text);
    g.setFont(juce::Font(static_cast<float>(editor::notice::lineHeight) * 0.8f));
    // Text stops short of the button, and lines too long for that width are shortened with an
    // ellipsis.
    const int textWidth = dismissButton.getX() - 2 * editor::notice::margin;
    for (int i = 0; i < lines.size(); ++i)
        g.drawText(lines[i], editor::notice::margin + (i == 0 ? 0 : editor::notice::indent),
                   editor::notice::margin + i * editor::notice::lineHeight, textWidth,
                   editor::notice::lineHeight, juce::Justification::centredLeft, true);
}

void MissingSamplesNotice::resized()
{
    dismissButton.setBounds(getWidth() - editor::notice::margin - editor::notice::buttonWidth,
                            editor::notice::margin, editor::notice::buttonWidth, editor::notice::lineHeight);
}
