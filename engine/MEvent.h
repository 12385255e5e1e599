#pragma once

#include <cstdint>

// One queued MIDI message with the sample offset of the block that dispatches it.
struct MEvent
{
    uint8_t status; // message in the high nibble, channel 0-15 in the low nibble
    uint8_t data1;
    uint8_t data2;
    uint8_t spare;
    int32_t sampleOffset;
};

static_assert(sizeof(MEvent) == 8);
