#pragma once

// The output levels the editor's meters show: per channel, then the largest of the left (even)
// and of the right (odd) channels. The audio thread only raises them; the editor's meter timer
// reads them and sets them back to zero.

#include "PluginConfig.h"

#include <array>
#include <atomic>

using OutputPeaks = std::array<std::atomic<float>, plugin::peakCount>;

// Raises each peak to the block's largest magnitude when that is higher. Audio thread.
void raiseOutputPeaks(OutputPeaks& peaks, const float* const* channels, int numChannels,
                      int numSamples) noexcept;
