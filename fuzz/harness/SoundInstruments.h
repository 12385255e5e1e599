#pragma once

// The two instruments a sound-reading target plays its sound through: one holding its frames in
// memory as 16-bit, one streaming them as float through short buffers.

#include "engine/MInstrument.h"

#include <cstdint>

constexpr int32_t fuzzStreamBufferFrames = 64;

struct SoundInstruments
{
    SoundInstruments()
    {
        inMemory.record.diskStreaming = 0;
        inMemory.record.sixteenBit = 1;
        streamed.record.diskStreaming = 1;
        streamed.record.sixteenBit = 0;
        streamed.record.streamBufferFrames = fuzzStreamBufferFrames;
    }

    MInstrument inMemory;
    MInstrument streamed;
};
