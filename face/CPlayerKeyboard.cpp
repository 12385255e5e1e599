#include "CPlayerKeyboard.h"

CPlayerKeyboard::CPlayerKeyboard(juce::MidiKeyboardState& noteState)
    : juce::MidiKeyboardComponent(noteState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
}

void CPlayerKeyboard::setShowNoteNames(bool shouldShow)
{
    showNoteNames = shouldShow;
    repaint();
}

juce::String CPlayerKeyboard::getWhiteNoteText(int midiNoteNumber)
{
    if (!showNoteNames)
        return {};
    return juce::MidiKeyboardComponent::getWhiteNoteText(midiNoteNumber);
}

void CPlayerKeyboard::resized()
{
    // Keys of JUCE's own width would leave a blank strip at the right end, or scroll.
    const float span =
        getKeyPosition(getRangeEnd(), 1.0f).getEnd() - getKeyPosition(getRangeStart(), 1.0f).getStart();
    if (getWidth() > 0 && span > 0.0f)
        setKeyWidth(static_cast<float>(getWidth()) / span * keyWidthShare);
    juce::MidiKeyboardComponent::resized();
}
