#pragma once

// The face's on-screen keyboard: a horizontal JUCE keyboard on the face's shared note state that
// can hide the note names on its keys, with its keys as wide as its whole range fills its width.
// Message thread only.

#include <juce_audio_utils/juce_audio_utils.h>

class CPlayerKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit CPlayerKeyboard(juce::MidiKeyboardState& noteState);

    void setShowNoteNames(bool shouldShow);
    bool getShowNoteNames() const { return showNoteNames; }

    juce::String getWhiteNoteText(int midiNoteNumber) override;
    void resized() override;

private:
    // A hair under the whole width, so that rounding never makes the keys overflow and scroll.
    static constexpr float keyWidthShare = 0.99999f;

    bool showNoteNames = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPlayerKeyboard)
};
