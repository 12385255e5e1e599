#pragma once

// The plug-in window. For now it shows the plug-in and instrument names and an on-screen keyboard
// whose notes go straight to the instrument, and covers itself with a busy overlay while the
// processor loads. Message thread only, except setLoadingProgress (loading thread).

#include "plugin/CEditorDelegate.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

class CVRN;

class CVRNGUI : public juce::AudioProcessorEditor,
                public CEditorDelegate,
                private juce::MidiKeyboardState::Listener,
                private juce::Timer
{
public:
    explicit CVRNGUI(CVRN& owner);
    ~CVRNGUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // CEditorDelegate
    void showLoadingOverlay() override;
    void setLoadingProgress(float fraction) override;
    void hideLoadingOverlay() override;
    void rebuildPlayerFace() override;

private:
    // Covers the editor while an instrument loads and shows how far the load has come.
    class LoadingOverlay : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
        float progress = 0.0f;
    };

    void handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber,
                       float velocity) override;
    void timerCallback() override;

    CVRN& processor;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard{keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard};
    LoadingOverlay loadingOverlay;
    std::atomic<float> loadingProgress{0.0f}; // written by the loading thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVRNGUI)
};
