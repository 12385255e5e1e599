#pragma once

// Time measured in rendered samples: the stream position of a sample, in milliseconds. Note-on
// times for release-trigger fades and voice start times are taken from it, so that an offline
// render, which runs faster than real time, plays exactly as live playback of the same MIDI.
// A change of sample rate keeps the time running on from where it stood. Audio thread only.

#include "EngineConfig.h"

#include <cstdint>

class MStreamClock
{
public:
    // Called once per rendered block, before any msAt for it.
    void beginBlock(float sampleRate, int32_t numSamples)
    {
        const double rate = sampleRate > 0.0f ? static_cast<double>(sampleRate) : engine::defaultSampleRate;
        if (rate != currentRate)
        {
            originMs += static_cast<double>(samplesSinceOrigin) * 1000.0 / currentRate;
            samplesSinceOrigin = 0;
            currentRate = rate;
        }
        blockStart = samplesSinceOrigin;
        if (numSamples > 0)
            samplesSinceOrigin += numSamples;
    }

    // The stream time of sample sampleIndex of the current block.
    double msAt(int32_t sampleIndex) const
    {
        return originMs + static_cast<double>(blockStart + sampleIndex) * 1000.0 / currentRate;
    }

private:
    double originMs = 0.0;
    int64_t samplesSinceOrigin = 0;
    int64_t blockStart = 0;
    double currentRate = engine::defaultSampleRate;
};
