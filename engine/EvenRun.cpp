#include "EvenRun.h"

#include "EngineConfig.h" // every sum rounded to double, which the grid argument needs

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr int mantissaBits = DBL_MANT_DIG - 1;
constexpr uint64_t exponentBias = 1023;
constexpr uint64_t exponentMask = 0x7ff;

// Powers of two and exponents straight from the bits: a voice asks for a run once or twice a span.
double powerOfTwo(uint64_t biasedExponent) noexcept
{
    const uint64_t bits = biasedExponent << mantissaBits;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t biasedExponentOf(double value) noexcept
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> mantissaBits) & exponentMask;
}

// The whole part of a value at or above 0, as far as most.
int32_t wholeUpTo(double value, int32_t most) noexcept
{
    return value >= static_cast<double>(most) ? most : static_cast<int32_t>(value);
}

// How many of start + k x step, k from 1 to most, lie below limit, the positions being exact (or,
// past a power of two, rounded upwards of it, which keeps them at or above any limit up to it).
int32_t countBelow(double start, double step, int32_t most, double limit) noexcept
{
    // Most runs reach neither a power of two nor a limit within a span: no division then.
    if (start + static_cast<double>(most) * step < limit)
        return most;
    if (!(start + step < limit))
        return 0;
    int32_t below = wholeUpTo((limit - start) / step, most);
    // The estimate can be one off either way; the exact positions settle it.
    while (below > 0 && !(start + static_cast<double>(below) * step < limit))
        --below;
    while (below < most && start + static_cast<double>(below + 1) * step < limit)
        ++below;
    return below;
}
} // namespace

EvenRun evenRun(double start, double increment, int32_t most) noexcept
{
    if (most <= 0 || !(start >= 1.0 && start < 0x1p1000) || !(increment > 0.0))
        return {};

    // start lies in [upper / 2, upper), where doubles are the multiples of 2^-52 x upper / 2, the
    // grid.
    const uint64_t exponent = biasedExponentOf(start);
    const double upper = powerOfTwo(exponent + 1);
    const double stepsPerUnit = powerOfTwo(2 * exponentBias + mantissaBits - exponent); // 1 / grid

    const double first = start + increment;
    if (!(first < upper))
        return {};
    // Both are multiples of grid in the same binade: their difference is exact.
    const double step = first - start;
    if (step <= 0.0)
        return {};

    // Halfway between two grid steps, each sum rounds to an even multiple, which depends on the
    // position: the step would alternate. increment / grid is exact, grid being a power of two, and
    // below 2^53, increment being below upper.
    const double steps = increment * stepsPerUnit;
    if (steps - static_cast<double>(static_cast<int64_t>(steps)) == 0.5)
        return {};

    // Every position start + k x step below upper is a multiple of grid there, hence a double, and
    // the sum that led to it rounded by the same amount as the first.
    return {step, countBelow(start, step, most, upper)};
}

int32_t positionsBelow(double start, const EvenRun& run, double limit) noexcept
{
    if (run.count <= 0)
        return 0;
    return countBelow(start, run.step, run.count, limit);
}
