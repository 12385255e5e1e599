// Prefetching the frames of a voice's next span. With hundreds of voices each reading its own
// stretch of memory (a streaming voice's buffers were written by the streaming thread a good while
// before), a voice's first reads of a span would wait on main memory; the instrument asks for the
// next voice's frames while it renders the current one. A hint only: nothing is read or changed.
// Audio thread only.

#include "MDSVoice.h"
#include "MSample.h"
#include "MVoice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace
{
constexpr int64_t cacheLineBytes = 64;
// A voice stepping fast through a long span reads more than this; the rest comes in as it reads.
constexpr int64_t maxPrefetchBytes = 4096;

// GCC drops a plain prefetch builtin as dead code in these loops; an asm statement stays.
inline void prefetchLine(const char* line)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*line));
#else
    __builtin_prefetch(line);
#endif
}

// Frames first to last of an array of frames of `width` values, as far as the array holds them.
template <typename Value>
void prefetchFrames(std::span<const Value> values, int64_t width, int64_t first, int64_t last)
{
    const int64_t frames = static_cast<int64_t>(values.size()) / width;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, frames - 1);
    if (last < first)
        return;
    const auto* bytes = reinterpret_cast<const char*>(values.data() + first * width);
    const int64_t spanBytes =
        std::min((last - first + 1) * width * static_cast<int64_t>(sizeof(Value)), maxPrefetchBytes);
    for (int64_t at = 0; at < spanBytes; at += cacheLineBytes)
        prefetchLine(bytes + at);
    // The stretch may end in a line its start did not reach.
    prefetchLine(bytes + spanBytes - 1);
}

// The frames a span of `length` samples reads from `position` on, stepping by `increment`, with
// the neighbours the interpolation takes; false for positions no frame index can stand for.
struct FrameRange
{
    int64_t first;
    int64_t last;
};

bool spanRange(double position, double increment, int32_t length, FrameRange& range)
{
    const double reach = position + increment * static_cast<double>(length);
    if (!(position >= 0.0 && reach >= position && reach < 9.0e15))
        return false;
    range.first = static_cast<int64_t>(position) - 1;
    range.last = static_cast<int64_t>(reach) + 2;
    return true;
}

void prefetchHeld(const MSample& s, const FrameRange& range)
{
    const int64_t width = s.mono ? 1 : 2;
    if (s.sixteenBit)
        prefetchFrames(s.heldFrames16(), width, range.first, range.last);
    else
        prefetchFrames(s.heldFramesFloat(), width, range.first, range.last);
}
} // namespace

void MVoice::prefetchSpan(int32_t length) const
{
    FrameRange range{};
    if (sample != nullptr && spanRange(position, increment, length, range))
        prefetchHeld(*sample, range);
}

void MDSVoice::prefetchSpan(int32_t length) const
{
    FrameRange range{};
    if (sample == nullptr || !spanRange(streamPos, increment, length, range))
        return;
    if (currentBuffer == -1)
    {
        prefetchHeld(*sample, range);
        return;
    }
    // Columns of the current buffer; frames past its end are in the other one, which the next
    // span reads only a few of.
    const int64_t column = (range.first + 1) % capacityFrames;
    const int64_t first = column - 1;
    const int64_t last = column + (range.last - range.first - 1);
    const int64_t width = mono ? 1 : 2;
    const auto b = static_cast<size_t>(currentBuffer & 1);
    if (sixteenBitBuffers)
        prefetchFrames(std::span<const int16_t>(streamBuffers16[b]), width, first, last);
    else
        prefetchFrames(std::span<const float>(streamBuffers[b]), width, first, last);
}
