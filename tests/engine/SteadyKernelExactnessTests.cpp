// The vector forms of steady rendering against the portable form, which performs the per-sample
// arithmetic (and which the block rendering tests hold to the voice's own): stretches of stereo
// 16-bit frames chosen so that the interpolation's terms cancel while the fraction lies near 0 or
// near one half, where a step of the per-sample arithmetic comes close to, or falls below, the
// smallest normal float. Every output value must be the same to the bit.

#include "engine/FrameKernels.h"
#include "engine/Records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int32_t frameCount = 256;
constexpr int32_t sampleCount = 24; // a pair of groups of eight, then one alone

// The left value of frame i; the right value is its negation.
using FramePattern = std::function<int16_t(int32_t frame)>;

// Frames 0, 1, 6 and 1 in turn: read at a frame that holds 0, Hermite's c0, c1 and c2 are all 0,
// and the value is c3 f^3 alone.
int16_t hermiteCancels(int32_t frame)
{
    static const int16_t values[] = {0, 1, 6, 1};
    return values[frame % 4];
}

// Frames 2, -2, -1 and 1 in turn: read at a frame that holds 2, the optimal kernel's even sums are
// both 0.
int16_t evenSumsCancel(int32_t frame)
{
    static const int16_t values[] = {2, -2, -1, 1};
    return values[frame % 4];
}

int16_t zeroThenOne(int32_t frame)
{
    return static_cast<int16_t>(frame % 2);
}

struct KernelCase
{
    const char* what;
    int32_t interpolation;
    FramePattern frames;
    // Positions start + k x step, all within one binade (as [64, 128), where doubles are multiples
    // of 2^-46), so that every position and every sum of steps is exact, as the kernels' callers
    // make sure.
    double start;
    double step;
};

std::vector<KernelCase> kernelCases()
{
    std::vector<KernelCase> cases;
    // Fractions of 2^-46 (the smallest here) and from 2^-38 (where the last product falls below
    // 2^-126; these round otherwise when taken 2^31 times larger) to past 2^-32. Every other
    // sample is read at a frame holding 0.
    for (int fractionSteps : {1, 263, 281, 429, 1999, 16383, 16384, 16385, 40000})
        cases.push_back({"Mid, terms that cancel, fractions near 0", interpolationMid, hermiteCancels,
                         64.0 + fractionSteps * 0x1p-46, 2.0});
    for (int fractionSteps : {-35000, -3, -1, 1, 2, 8192, 35000})
        cases.push_back({"High, even sums that cancel, fractions near one half", interpolationHigh,
                         evenSumsCancel, 128.5 + fractionSteps * 0x1p-45, 4.0});
    cases.push_back({"High, fractions of 0 and one half", interpolationHigh, evenSumsCancel, 128.0, 0.5});
    // Positions that land right on a frame only after some steps, the last one at the last sample.
    cases.push_back(
        {"High, on a frame at the fourth sample", interpolationHigh, evenSumsCancel, 128.25, 1.25});
    cases.push_back(
        {"High, on a frame at the sixth sample", interpolationHigh, evenSumsCancel, 128.125, 0.375});
    cases.push_back({"High, on a frame at the last sample", interpolationHigh, evenSumsCancel,
                     128.0 + 9.0 / 32.0, 1.0 + 1.0 / 32.0});
    for (int fractionSteps : {1, 5, 16384})
        cases.push_back({"Low, 0 then 1, fractions near 0", interpolationLow, zeroThenOne,
                         64.0 + fractionSteps * 0x1p-46, 2.0});
    return cases;
}

std::string bits(float value)
{
    uint32_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(value), raw);
    return text;
}

// Renders the case through the portable form and through `render`; empty when they agree.
std::string firstDifference(const KernelCase& c, kernels::RenderSteadyFunction render)
{
    std::vector<int16_t> frames;
    for (int32_t i = 0; i < frameCount; ++i)
    {
        frames.push_back(c.frames(i));
        frames.push_back(static_cast<int16_t>(-c.frames(i)));
    }
    const kernels::TapSource source{frames.data(), nullptr, false, c.interpolation, 0, 1, frameCount - 3};
    const kernels::SteadyStretch stretch{c.start, c.step, 0.75f, 1.25f, sampleCount};
    const std::vector<float> masterLeft(sampleCount, 0.5f);
    const std::vector<float> masterRight(sampleCount, 2.0f);

    std::vector<float> wantLeft(sampleCount);
    std::vector<float> wantRight(sampleCount);
    std::vector<float> gotLeft(sampleCount);
    std::vector<float> gotRight(sampleCount);
    const int32_t wanted = kernels::renderSteadyPortable(
        source, stretch, {wantLeft.data(), wantRight.data(), masterLeft.data(), masterRight.data()});
    const int32_t rendered =
        render(source, stretch, {gotLeft.data(), gotRight.data(), masterLeft.data(), masterRight.data()});
    if (wanted != sampleCount || rendered != sampleCount)
        return std::to_string(rendered) + " samples rendered instead of " + std::to_string(wanted);
    for (int32_t k = 0; k < sampleCount; ++k)
    {
        const auto at = static_cast<size_t>(k);
        for (const auto& [got, want, channel] : {std::tuple{gotLeft[at], wantLeft[at], "left"},
                                                 std::tuple{gotRight[at], wantRight[at], "right"}})
            if (std::memcmp(&got, &want, sizeof got) != 0)
                return std::string(channel) + " sample " + std::to_string(k) + ": " + bits(got) +
                       " instead of " + bits(want);
    }
    return {};
}
} // namespace

TEST(SteadyKernelExactness, Avx512FormRendersAsThePortableFormWhereTermsCancel)
{
    if (!kernels::avx512Available())
        GTEST_SKIP() << "this processor has no AVX-512";
    for (const KernelCase& c : kernelCases())
        EXPECT_EQ(firstDifference(c, kernels::renderSteadyAvx512), "")
            << c.what << ", from position " << c.start;
}

TEST(SteadyKernelExactness, Avx2FormRendersAsThePortableFormWhereTermsCancel)
{
    if (!kernels::avx2Available())
        GTEST_SKIP() << "this processor has no AVX2";
    for (const KernelCase& c : kernelCases())
        EXPECT_EQ(firstDifference(c, kernels::renderSteadyAvx2), "")
            << c.what << ", from position " << c.start;
}
