/*
 * Folds each audio block into the meter peaks: every channel's largest magnitude raises its own
 * peak, and the even and odd channels also raise the combined left and right peaks. Channels past
 * the configured output count are ignored.
 */
#include "OutputPeaks.h"

#include <algorithm>
#include <cmath>

namespace
{
void raise(std::atomic<float>& peak, float level) noexcept
{
    if (level > peak.load(std::memory_order_relaxed))
        peak.store(level, std::memory_order_relaxed);
}

float blockLevel(const float* samples, int count) noexcept
{
    // Both start at zero, so a block of count 0 yields 0 and leaves every peak as it was.
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        lowest = std::min(lowest, samples[i]);
        highest = std::max(highest, samples[i]);
    }
    return std::max(-lowest, highest);
}
} // namespace

void raiseOutputPeaks(OutputPeaks& peaks, const float* const* channels, int numChannels,
                      int numSamples) noexcept
{
    const int count = std::min(numChannels, plugin::outputChannelCount);
    float left = 0.0f;
    float right = 0.0f;
    for (int c = 0; c < count; ++c)
    {
        const float level = blockLevel(channels[c], numSamples);
        raise(peaks[static_cast<size_t>(c)], level);
        float& side = (c % 2 == 0) ? left : right;
        side = std::max(side, level);
    }
    raise(peaks[plugin::leftPeakIndex], left);
    raise(peaks[plugin::rightPeakIndex], right);
}
