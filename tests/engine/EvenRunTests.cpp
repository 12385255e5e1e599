// Positions computed apart from each other must be those the voice's running sum gives, to the
// bit: checked against the sum itself for hand-picked starts and increments, and for many
// generated ones.

#include "engine/EvenRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// The running sum: start, then each position plus the increment.
std::vector<double> summed(double start, double increment, int32_t count)
{
    std::vector<double> positions{start};
    for (int32_t k = 0; k < count; ++k)
        positions.push_back(positions.back() + increment);
    return positions;
}

// Empty when every position the run vouches for is the running sum's.
std::string disagreement(double start, double increment, const EvenRun& run)
{
    const std::vector<double> expected = summed(start, increment, run.count);
    for (int32_t k = 1; k <= run.count; ++k)
    {
        const double computed = start + static_cast<double>(k) * run.step;
        if (computed != expected[static_cast<size_t>(k)])
            return "position " + std::to_string(k) + " of " + std::to_string(run.count);
    }
    return {};
}

struct RunCase
{
    const char* what;
    double start;
    double increment;
    int32_t most;
    // Whether a run must be found, and how long at most it may be.
    bool found;
    int32_t longest;
};

class EvenRunCases : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(EvenRunCases, PositionsAreTheRunningSums)
{
    const RunCase& c = GetParam();
    const EvenRun run = evenRun(c.start, c.increment, c.most);
    EXPECT_EQ(disagreement(c.start, c.increment, run), "");
    EXPECT_LE(run.count, c.longest);
    if (c.found)
        EXPECT_GT(run.count, 0);
    else
        EXPECT_EQ(run.count, 0);
}

const double semitoneUp = std::pow(2.0, 1.0 / 12.0);

INSTANTIATE_TEST_SUITE_P(
    Table, EvenRunCases,
    ::testing::Values(RunCase{"a whole increment", 100.0, 1.0, 512, true, 512},
                      RunCase{"an increment that rounds", 100.25, semitoneUp, 512, true, 512},
                      RunCase{"a rate conversion", 3000.0, 44100.0 / 48000.0, 2048, true, 2048},
                      RunCase{"up to a power of two", 2040.5, semitoneUp, 512, true, 7},
                      RunCase{"right before a power of two", 4095.9, semitoneUp, 512, false, 0},
                      RunCase{"a start at 0", 0.0, 1.0, 512, false, 0},
                      RunCase{"a start below 1", 0.75, 0.125, 512, false, 0},
                      RunCase{"an increment of 0", 10.0, 0.0, 512, false, 0},
                      RunCase{"a negative increment", 10.0, -1.0, 512, false, 0},
                      RunCase{"an increment too small to move", 0x1p40, 0x1p-20, 512, false, 0},
                      // At [2^13, 2^14) doubles are multiples of 2^-39: 1 + 3 x 2^-40 lies halfway between
                      // two of them, and each sum rounds to the even neighbour, so from an odd multiple the
                      // first step is shorter than the next.
                      RunCase{"an increment halfway between grid steps", 0x1p13 + 0x1p-39, 1.0 + 3 * 0x1p-40,
                              512, false, 0},
                      RunCase{"a quarter grid step", 0x1p13, 1.0 + 0x1p-41, 512, true, 512},
                      RunCase{"three quarters of a grid step", 0x1p13 + 0x1p-39, 1.0 + 3 * 0x1p-41, 512, true,
                              512},
                      RunCase{"not a number", std::nan(""), 1.0, 512, false, 0},
                      RunCase{"an increment not a number", 10.0, std::nan(""), 512, false, 0},
                      RunCase{"an infinite increment", 10.0, INFINITY, 512, false, 0},
                      RunCase{"nothing asked", 100.0, 1.0, 0, false, 0}),
    [](const ::testing::TestParamInfo<RunCase>& param)
    {
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(EvenRun, HalfwayIncrementsReallyAlternate)
{
    // The case the run refuses: the running sum's steps are not all alike.
    const std::vector<double> positions = summed(0x1p13 + 0x1p-39, 1.0 + 3 * 0x1p-40, 4);
    EXPECT_NE(positions[1] - positions[0], positions[2] - positions[1]);
}

TEST(EvenRun, GeneratedStartsAndIncrementsAgreeWithTheRunningSum)
{
    std::mt19937_64 generator(20261213);
    std::uniform_real_distribution<double> exponent(0.0, 31.0);
    std::uniform_real_distribution<double> ratio(-36.0, 36.0);
    int32_t found = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const double start = std::pow(2.0, exponent(generator));
        // Pitch ratios and rate conversions, and now and then a value cut to few bits, which
        // lands on or near grid steps.
        double increment = std::pow(2.0, ratio(generator) / 12.0) * (i % 3 == 0 ? 44100.0 / 48000.0 : 1.0);
        if (i % 7 == 0)
            increment = std::ldexp(std::round(std::ldexp(increment, 20)), -20);
        const EvenRun run = evenRun(start, increment, 2048);
        ASSERT_EQ(disagreement(start, increment, run), "") << "start " << start << " increment " << increment;
        found += run.count > 0 ? 1 : 0;

        // Cut short by a limit, the run keeps exactly the positions below it.
        const double limit =
            start + increment * std::uniform_real_distribution<double>(0.0, 3000.0)(generator);
        const int32_t below = positionsBelow(start, run, limit);
        const std::vector<double> positions = summed(start, increment, run.count);
        int32_t expected = 0;
        while (expected < run.count && positions[static_cast<size_t>(expected) + 1] < limit)
            ++expected;
        ASSERT_EQ(below, expected) << "start " << start << " increment " << increment << " limit " << limit;
    }
    // Most starts allow a run; the refusals are starts just below a power of two, common among
    // the small ones.
    EXPECT_GT(found, 18000);
}
} // namespace
