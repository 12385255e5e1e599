#pragma once

// An instrument that plays from memory with a hand-moved clock, and the few calls engine tests
// make on it: post MIDI, render a number of samples, look at the voices.

#include "ManualClock.h"
#include "MemorySample.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MVoice.h"

#include <vector>

class EngineHarness
{
public:
    explicit EngineHarness(int polyphony = 8);

    MGroup& group(size_t index = 0) { return *instrument.groups.at(index); }
    MVoice& voice(size_t index) { return *instrument.voices.at(index); }
    int playingVoiceCount() const;

    void noteOn(int key, int velocity = 127, int offset = 0, int channel = 0);
    void noteOff(int key, int offset = 0, int channel = 0);
    void controller(int number, int value, int offset = 0);

    // Renders numSamples into numChannels channels, in blocks of at most blockSize samples.
    std::vector<std::vector<float>> render(int numSamples, int numChannels = 2, int blockSize = 512);
    // Renders numSamples and returns the left channel.
    std::vector<float> renderLeft(int numSamples) { return render(numSamples).at(0); }

    ManualClock clock; // before the instrument: it must outlive it
    MInstrument instrument;
};
