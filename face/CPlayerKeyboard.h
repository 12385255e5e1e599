#pragma once

// The face's on-screen keyboard: a horizontal JUCE keyboard on the face's shared note state that
// can hide the note names on its keys. Message thread only.

#include <juce_audio_utils/juce_audio_utils.h>

class CPlayerKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit CPlayerKeyboard(juce::MidiKeyboardState& noteState);

    void setShowNoteNames(bool shouldShow);
    bool getShowNoteNames() const { return showNoteNames; }

    juce::String getWhiteNoteText(int midiNoteNumber) override;

private:
    bool showNoteNames = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPlayerKeyboard)
};
