#pragma once

// The plug-in window. For now it shows the plug-in and instrument names and an on-screen keyboard
// whose notes go straight to the instrument. Message thread only.

#include <juce_audio_utils/juce_audio_utils.h>

class CVRN;

class CVRNGUI : public juce::AudioProcessorEditor, private juce::MidiKeyboardState::Listener
{
public:
    explicit CVRNGUI(CVRN& owner);
    ~CVRNGUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                       float velocity) override;

    CVRN& processor;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard{keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVRNGUI)
};
