#pragma once

// One note-on or note-off for the editor to show on the face's note buttons, posted to it by a
// note button and handled on the message thread. A message still queued when the editor goes is
// dropped by JUCE.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

class CNoteButtonMessage : public juce::Message
{
public:
    explicit CNoteButtonMessage(const juce::MidiMessage& noteMessage) : message(noteMessage) {}

    const juce::MidiMessage message;
};
