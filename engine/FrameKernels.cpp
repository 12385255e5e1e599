/*
 * Holds the portable forms of the block renderer's kernels and the choice of which kernel set
 * runs. DirectReader reads a source's frames straight from its 16-bit or float array and
 * interpolates between them. Where it returns false, the caller's exact per-sample read must take
 * the position. interpolatePortable gathers those positions, while renderSteadyPortable stops at
 * the first one. activeKernels picks the portable, AVX2 or AVX-512 set on each call, from the
 * setting given to chooseKernels and from what the CPU supports.
 */
#include "FrameKernels.h"

#include "Interpolation.h"

namespace kernels
{
namespace
{
// Integer parts beyond this do not fit the AVX2 form's 32-bit lanes; both forms leave them to the
// exact per-sample read so that they agree on which samples they handle.
constexpr double positionLimit = 2147483648.0;

// A single channel of interleaved frames: the stride is 2 for stereo and 1 for mono. 16-bit frames
// are scaled so that -32768 reads as -1.0, and the float array is read only when frames16 is null.
struct Channel
{
    const int16_t* frames16;
    const float* framesFloat;
    int64_t stride;

    VORNEL_READS_FRAMES_BEING_REFILLED float at(int64_t frame) const noexcept
    {
        if (frames16 != nullptr)
            return static_cast<float>(frames16[frame * stride]) / 32768.0f;
        return framesFloat[frame * stride];
    }
};

// Low interpolation reads frames i and i + 1, and Mid reads i - 1 to i + 2. Any other type uses
// the optimal form, but the reader only calls this for types it knows.
float interpolated(int32_t type, const Channel& channel, int64_t i, float f) noexcept
{
    switch (type)
    {
    case interpolationLow:
        return interpolation::linear(f, channel.at(i), channel.at(i + 1));
    case interpolationMid:
        return interpolation::hermite(f, channel.at(i - 1), channel.at(i), channel.at(i + 1),
                                      channel.at(i + 2));
    default:
        return interpolation::optimal(f, channel.at(i - 1), channel.at(i), channel.at(i + 1),
                                      channel.at(i + 2));
    }
}

// activeKernels reads this setting on every call, so a change applies from the next call on.
KernelChoice choice = KernelChoice::best;

// The frames at a position read straight from the array, left (and right for a stereo source);
// false, with nothing written, where the caller's exact per-sample read must take it.
struct DirectReader
{
    // The right channel starts one value after the left one in the same interleaved array.
    // Interpolation types outside Low to High are left to the exact read.
    explicit DirectReader(const TapSource& s)
        : source(s), leftChannel{s.frames16, s.framesFloat, s.mono ? 1 : 2},
          rightChannel{s.frames16 != nullptr ? s.frames16 + 1 : nullptr,
                       s.framesFloat != nullptr ? s.framesFloat + 1 : nullptr, s.mono ? 1 : 2},
          known(s.interpolation >= interpolationLow && s.interpolation <= interpolationHigh)
    {
    }

    bool read(double position, float& left, float& right) const noexcept
    {
        // The test is negated so that a NaN position, which fails every comparison, also goes to
        // the exact read.
        if (!known || !(position >= 0.0 && position < positionLimit))
            return false;
        const auto whole = static_cast<int64_t>(position);
        const double fraction = position - static_cast<double>(whole);
        // The index is taken relative to source.base, and indices outside firstIndex to lastIndex
        // go to the exact read.
        const int64_t i = whole - source.base;
        if (i < source.firstIndex || i > source.lastIndex)
            return false;
        // A position that falls exactly on a frame takes that frame's value unchanged: 100.0 reads
        // frame 100 - base.
        if (fraction == 0.0)
        {
            left = leftChannel.at(i);
            if (!source.mono)
                right = rightChannel.at(i);
            return true;
        }
        const auto f = static_cast<float>(fraction);
        left = interpolated(source.interpolation, leftChannel, i, f);
        if (!source.mono)
            right = interpolated(source.interpolation, rightChannel, i, f);
        return true;
    }

    const TapSource& source;
    const Channel leftChannel;
    const Channel rightChannel;
    const bool known;
};
} // namespace

int32_t interpolatePortable(const TapSource& source, const double* positions, int32_t count, float* left,
                            float* right, int32_t* slowIndices)
{
    const DirectReader reader(source);
    int32_t slow = 0;
    for (int32_t k = 0; k < count; ++k)
        if (!reader.read(positions[k], left[k], right[k]))
            slowIndices[slow++] = k;
    return slow;
}

int32_t renderSteadyPortable(const TapSource& source, const SteadyStretch& stretch, const MixTarget& target)
{
    const DirectReader reader(source);
    for (int32_t k = 0; k < stretch.count; ++k)
    {
        float left = 0.0f;
        float right = 0.0f;
        // The return value is the first sample that cannot be read directly, so the caller carries
        // on from there. The samples before it are already mixed in.
        if (!reader.read(stretch.start + static_cast<double>(k) * stretch.step, left, right))
            return k;
        if (source.mono)
            right = left;
        // The stretch's gains are fixed, the master gains change per sample, and the product is
        // added to what the output already holds.
        target.outLeft[k] += left * stretch.gainLeft * target.masterLeft[k];
        target.outRight[k] += right * stretch.gainRight * target.masterRight[k];
    }
    return stretch.count;
}

void mixPortable(float* out, const float* value, const float* gain, const float* master, int32_t from,
                 int32_t to)
{
    for (int32_t k = from; k < to; ++k)
        out[k] += value[k] * gain[k] * master[k];
}

float clipped(float value) noexcept
{
    if (value >= -1.0f && value <= 1.0f)
        return value;
    if (value > 1.0f)
        return 1.0f;
    // A NaN fails every comparison above and comes out as 0.
    return value < -1.0f ? -1.0f : 0.0f;
}

void clipPortable(float* values, int32_t from, int32_t to)
{
    for (int32_t k = from; k < to; ++k)
        values[k] = clipped(values[k]);
}

void fillSteadyPortable(const SteadyStretch& stretch, double* positions, float* gainsLeft, float* gainsRight)
{
    for (int32_t k = 0; k < stretch.count; ++k)
    {
        // Each position is computed from k on its own, as start + k × step, and not by summing
        // from the one before.
        positions[k] = stretch.start + static_cast<double>(k) * stretch.step;
        gainsLeft[k] = stretch.gainLeft;
        gainsRight[k] = stretch.gainRight;
    }
}

bool avx2Available() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The static is set up once, on first use; __builtin_cpu_init runs before any
    // __builtin_cpu_supports query.
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

bool avx512Available() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = []
    {
        __builtin_cpu_init();
        // The AVX-512 set needs AVX2 as well, plus the F, VL, BW and DQ extensions.
        return avx2Available() && __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512dq") != 0;
    }();
    return available;
#else
    return false;
#endif
}

const KernelSet& activeKernels() noexcept
{
    static const KernelSet portable{interpolatePortable, mixPortable, clipPortable, fillSteadyPortable,
                                    renderSteadyPortable};
#if defined(__x86_64__) || defined(__i386__)
    static const KernelSet avx2{interpolateAvx2, mixAvx2, clipAvx2, fillSteadyAvx2, renderSteadyAvx2};
    // The AVX-512 set uses the AVX2 forms of mix, clip and fill.
    static const KernelSet avx512{interpolateAvx512, mixAvx2, clipAvx2, fillSteadyAvx2, renderSteadyAvx512};
    // The best choice takes AVX-512 where it is present. Any choice but portable falls back to
    // AVX2 if the CPU has it, and otherwise the portable set runs.
    if (choice == KernelChoice::best && avx512Available())
        return avx512;
    if (choice != KernelChoice::portable && avx2Available())
        return avx2;
#endif
    return portable;
}

void chooseKernels(KernelChoice newChoice) noexcept
{
    choice = newChoice;
}
} // namespace kernels
