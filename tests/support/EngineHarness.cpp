/*
 * Holds an MInstrument that plays from memory with the given polyphony and a hand-moved clock. The
 * constructor sets the clock, turns streaming off and sets polyphony before calling buildVoices.
 * It posts MIDI as raw status bytes with sample offsets, and renders into per-channel buffers one
 * block at a time.
 */
#include "EngineHarness.h"

#include <algorithm>

EngineHarness::EngineHarness(int polyphony)
{
    instrument.setClock(clock);
    instrument.record.diskStreaming = 0;
    instrument.record.polyphony = polyphony;
    instrument.buildVoices();
}

int EngineHarness::playingVoiceCount() const
{
    return static_cast<int>(std::count_if(instrument.voices.begin(), instrument.voices.end(),
                                          [](const auto& v) { return v->isPlaying(); }));
}

void EngineHarness::noteOn(int key, int velocity, int offset, int channel)
{
    instrument.postMidiEvent(0x90, channel, key, velocity, offset);
}

void EngineHarness::noteOff(int key, int offset, int channel)
{
    instrument.postMidiEvent(0x80, channel, key, 0, offset);
}

void EngineHarness::controller(int number, int value, int offset)
{
    // Controllers are always posted on channel 0.
    instrument.postMidiEvent(0xb0, 0, number, value, offset);
}

std::vector<std::vector<float>> EngineHarness::render(int numSamples, int numChannels, int blockSize)
{
    std::vector<std::vector<float>> out(static_cast<size_t>(numChannels),
                                        std::vector<float>(static_cast<size_t>(numSamples)));
    std::vector<float*> pointers(static_cast<size_t>(numChannels));
    for (int done = 0; done < numSamples;)
    {
        // The last block may be shorter: 1000 samples at block size 512 render as 512, then 488.
        const int count = std::min(blockSize, numSamples - done);
        // Each pointer moves to the current offset, so every renderBlock call writes just after
        // the previous one.
        for (size_t c = 0; c < out.size(); ++c)
            pointers[c] = out[c].data() + done;
        instrument.renderBlock(pointers.data(), numChannels, count);
        done += count;
    }
    return out;
}
