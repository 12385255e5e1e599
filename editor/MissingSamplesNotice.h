#pragma once

// A note across the top of the editor that lists the samples the last load left out because they
// could not be found, until the user dismisses it. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

class MissingSamplesNotice : public juce::Component
{
public:
    MissingSamplesNotice();

    // Takes the samples of instrumentName to list; the editor places and shows the note.
    void setSamples(const juce::String& instrumentName, const juce::StringArray& samples);
    // The height that shows the heading, the listed samples and the button.
    int getWantedHeight() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getDismissButton() { return dismissButton; }
    const juce::StringArray& getLines() const { return lines; }

private:
    juce::StringArray lines; // the heading, then one line per sample shown
    juce::TextButton dismissButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MissingSamplesNotice)
};
