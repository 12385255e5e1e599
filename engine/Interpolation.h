#pragma once

// The interpolation kernels of a voice, on one channel: before, at, next and after are the frames
// at i - 1, i, i + 1 and i + 2, and f is the position between at and next. The per-sample voice
// and the portable block kernels share these; the AVX2 kernels repeat them operation for
// operation.

#include "Records.h"

#include <cstdint>

namespace interpolation
{
inline float linear(float f, float at, float next) noexcept
{
    return at + (next - at) * f;
}

// Third-order Hermite through the four neighbours.
inline float hermite(float f, float before, float at, float next, float after) noexcept
{
    const float c0 = at;
    const float c1 = (next - before) * 0.5f;
    const float c2 = before - 2.5f * at + 2.0f * next - 0.5f * after;
    const float c3 = (after - before) * 0.5f + 1.5f * (at - next);
    return ((c3 * f + c2) * f + c1) * f + c0;
}

// Optimal 4-point, third-order polynomial for twice-oversampled input, in z-form.
inline float optimal(float f, float before, float at, float next, float after) noexcept
{
    const float z = f - 0.5f;
    const float even1 = next + at;
    const float odd1 = next - at;
    const float even2 = after + before;
    const float odd2 = after - before;
    const float c0 = 0.45868972f * even1 + 0.04131402f * even2;
    const float c1 = 0.48068026f * odd1 + 0.17577925f * odd2;
    const float c2 = -0.246185f * even1 + 0.24614027f * even2;
    const float c3 = -0.36030924f * odd1 + 0.10174986f * odd2;
    return ((c3 * z + c2) * z + c1) * z + c0;
}

inline float value(int32_t type, float f, float before, float at, float next, float after) noexcept
{
    switch (type)
    {
    case interpolationLow:
        return linear(f, at, next);
    case interpolationMid:
        return hermite(f, before, at, next, after);
    case interpolationHigh:
        return optimal(f, before, at, next, after);
    default:
        return 0.0f;
    }
}
} // namespace interpolation
