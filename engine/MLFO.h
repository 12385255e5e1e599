#pragma once

// The instrument's low-frequency oscillator: a one-cycle table of 256 entries plus a guard entry,
// read with linear interpolation by a 32-bit phase whose top 8 bits index the table.
// Audio thread: advance. Message thread: setShape and the increment, through applySettings; each
// entry is a single float, so for a few samples the LFO may mix the old and the new shape.

#include <cstdint>

class MLFO
{
public:
    MLFO();
    virtual ~MLFO() = default;

    void setShape(int32_t shape);
    float advance() noexcept;

    float sampleRate = 44100.0f;
    uint32_t phase = 0;
    uint32_t increment = 0;
    float table[257] = {};
    float value = 0.0f;
};
