#pragma once

// A voice's read position moves by its increment once per sample, each sum rounded to double, so
// every position depends on the one before: a chain that costs the steady loop a floating-point
// add's latency per sample. While the positions stay between two neighbouring powers of two, every
// sum is rounded to the same grid, and unless the increment lies exactly halfway between two grid
// steps it is rounded by the same amount each time: the positions are then start + k x step to the
// bit, each of them computed on its own.

#include <cstdint>

struct EvenRun
{
    // What every sum adds once rounded; positions start + k x step are exact for k up to count.
    double step = 0.0;
    // How many sums ahead (at most the number asked for) the positions are known that way; 0 when
    // they are not (a start below 1, an increment that does not move it or lands halfway, or a
    // power of two right ahead).
    int32_t count = 0;
};

EvenRun evenRun(double start, double increment, int32_t most) noexcept;

// The number of positions start + k x step, k from 1 to run.count, that lie below limit: they
// rise with k, so they are those before the first at or above it.
int32_t positionsBelow(double start, const EvenRun& run, double limit) noexcept;
