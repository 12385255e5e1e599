#pragma once

#include <cstdint>

// One queued MIDI message with the sample offset of the block that dispatches it, or one event of
// the engine's own that rides the same queue in its spare byte.
struct MEvent
{
    enum Kind : uint8_t
    {
        midiMessage = 0,
        // The reset of the controllers: the controller messages with value 0 that a reset sends,
        // dispatched one after another where this event is due.
        controllerReset = 1,
    };

    uint8_t status; // message in the high nibble, channel 0-15 in the low nibble
    uint8_t data1;
    uint8_t data2;
    Kind kind;
    int32_t sampleOffset;
};

static_assert(sizeof(MEvent) == 8);
