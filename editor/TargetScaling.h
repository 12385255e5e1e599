#pragma once

// What a knob or fader at position v (0 to 1) sets its target to, one function per target kind:
// the same numbers move the instrument (CVRNGUITargets.cpp) and are shown in the value bubble
// (ValueText.cpp). Arithmetic is in single precision where the stored value is computed so. Any
// thread.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

namespace scaling
{
// Instrument and group volume, -30 to +6 dB; the instrument's is computed in single precision.
inline float volumeDb(double v)
{
    return (static_cast<float>(v) - 1.0f) * 36.0f + 6.0f;
}
inline double groupVolumeDb(double v)
{
    return (v - 1.0) * 36.0 + 6.0;
}

// Whole decibels, truncated: -60 to 0 and -30 to 0.
inline int32_t velocityFloorDb(double v)
{
    return static_cast<int32_t>((static_cast<float>(v) - 1.0f) * 60.0f);
}
inline int32_t velocityOffsetDb(double v)
{
    return static_cast<int32_t>((static_cast<float>(v) - 1.0f) * 30.0f);
}

// -1 to +1, of the bend range.
inline float pitchBendAmount(double v)
{
    return static_cast<float>((v - 0.5) * 2.0);
}

// -1 (left) to +1 (right), for the instrument and for groups.
inline double pan(double v)
{
    return (v - 0.5) * 2.0;
}

inline double lfoRateHz(double v)
{
    return std::abs(v + 0.001) * 20.0;
}

// 0 to 1: the LFO depth and the reverb level.
inline double proportion(double v)
{
    return std::abs(v);
}

inline double glideMs(double v)
{
    return std::abs(v * 1000.0);
}

// A controller's value, 0 to 127.
inline int controllerValue(double v)
{
    return juce::jlimit(0, 127, static_cast<int>(v * 127.0));
}

// Group envelope offsets: attack, decay and release -5000 to +5000 ms, sustain -15 to +15 dB.
inline float envelopeOffsetMs(double v)
{
    return static_cast<float>((v - 0.5) * 10000.0);
}
inline float sustainOffsetDb(double v)
{
    return (static_cast<float>(v) - 1.0f) * 30.0f + 15.0f;
}

inline double releaseTriggerFadeMs(double v)
{
    return v * 1000.0;
}
} // namespace scaling
