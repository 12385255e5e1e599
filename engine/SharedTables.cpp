/*
 * Builds process-wide lookup tables: pitch ratios by cent, gains by hundredth of a dB, and three
 * velocity curves. It also keeps one shared random generator. The tables are zero until
 * buildSharedTables runs, so it must come before any lookup; call_once makes concurrent first
 * calls build them only once.
 */
#include "SharedTables.h"

#include "EngineConfig.h"

#include <cstddef>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>

namespace
{
// Indexed by cents counted from pitchTableCentre.
std::array<float, engine::pitchTableSize> pitchTable;
std::array<float, engine::gainTableSize> gainTable;
std::array<std::array<float, 128>, 3> velocityTables;
std::once_flag tablesBuilt;

constexpr std::array<int, 128> normalCurveSteps = {
    3,   7,   14,  20,  27,  33,  39,  45,  51,  56,  61,  67,  72,  77,  81,  86,  91,  95,  100,
    104, 108, 112, 116, 120, 124, 127, 131, 134, 138, 141, 145, 148, 151, 154, 157, 160, 163, 166,
    169, 171, 174, 177, 179, 182, 184, 187, 189, 192, 194, 196, 198, 201, 203, 205, 207, 209, 211,
    213, 215, 217, 219, 221, 222, 224, 226, 228, 230, 231, 233, 235, 236, 238, 239, 241, 242, 244,
    245, 247, 248, 250, 251, 252, 254, 255, 256, 258, 259, 260, 262, 263, 264, 265, 266, 268, 269,
    270, 271, 272, 273, 274, 275, 276, 277, 279, 280, 281, 282, 283, 284, 285, 285, 286, 287, 288,
    289, 290, 291, 292, 293, 294, 294, 295, 296, 297, 298, 299, 299, 300};

// Instruments of different hosts' audio threads may draw at once; a lost update is harmless.
std::atomic<uint32_t> randomState{0x9e3779b9u};

void buildTables()
{
    // Entry i is 2^((i - centre)/1200). Example: centre + 1200 gives 2.
    for (int i = 0; i < engine::pitchTableSize; ++i)
        pitchTable[static_cast<size_t>(i)] =
            static_cast<float>(std::pow(2.0, (i - engine::pitchTableCentre) / 1200.0));

    // Entry i is 10^((i - zero)/2000), one entry per hundredth of a dB. Example: zero - 600 gives
    // -6 dB, about 0.501.
    for (int i = 0; i < engine::gainTableSize; ++i)
        gainTable[static_cast<size_t>(i)] =
            static_cast<float>(std::pow(10.0, (i - engine::gainTableZeroDb) / 2000.0));

    for (size_t v = 0; v < 128; ++v)
    {
        // Curve 0 scales the step list by 1/300.
        velocityTables[0][v] = static_cast<float>(normalCurveSteps[v] / 300.0);
        const double x = (static_cast<double>(v) + 1.0) / 128.0;
        // Curve 1 follows 1 - sqrt(1 - x²) with x = (v + 1)/128, so velocity 127 gives 1 and
        // velocity 0 is forced to 0. Curve 2 is linear, v/127.
        velocityTables[1][v] = v == 0 ? 0.0f : static_cast<float>(1.0 - std::sqrt(1.0 - x * x));
        velocityTables[2][v] = static_cast<float>(static_cast<double>(v) / 127.0);
    }

    // The high and low halves of the clock's tick count are folded into the 32-bit seed.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    seedRandom(static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(ticks >> 32));
}
} // namespace

void buildSharedTables()
{
    std::call_once(tablesBuilt, buildTables);
}

float ratioForSemitones(float semitones)
{
    // Within ±24 semitones the lookup truncates to whole cents, so 1.005 semitones reads the entry
    // for 100 cents. The table must reach 2400 cents on each side of the centre. Outside that
    // range the ratio is computed with pow.
    if (semitones >= -24.0f && semitones <= 24.0f)
    {
        const int cents = static_cast<int>(semitones * 100.0f); // truncates towards zero
        return pitchTable[static_cast<size_t>(engine::pitchTableCentre + cents)];
    }
    return static_cast<float>(std::pow(2.0, semitones / 12.0));
}

float gainForDb(float db)
{
    // Between -60 and 0 dB the value truncates towards zero to hundredths of a dB; other values
    // use pow.
    if (db >= -60.0f && db <= 0.0f)
    {
        const int hundredths = static_cast<int>(db * 100.0f);
        return gainTable[static_cast<size_t>(engine::gainTableZeroDb + hundredths)];
    }
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

float velocityCurveValue(int32_t curve, int velocity)
{
    // Curves other than 0 and 2 read table 1. The velocity is masked to 0..127.
    const int table = (curve == 0 || curve == 2) ? curve : 1;
    return velocityTables[static_cast<size_t>(table)][static_cast<size_t>(velocity & 0x7f)];
}

const float* pitchRatioTable()
{
    return pitchTable.data();
}

const float* dbGainTable()
{
    return gainTable.data();
}

// Unlike velocityCurveValue, this does not map the curve, so it must be 0, 1 or 2.
const float* velocityCurveTable(int curve)
{
    return velocityTables[static_cast<size_t>(curve)].data();
}

uint32_t nextRandom()
{
    // xorshift32: no allocation, no locking, uniform enough for picking samples.
    uint32_t x = randomState.load(std::memory_order_relaxed);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState.store(x, std::memory_order_relaxed);
    return x;
}

void seedRandom(uint32_t seed)
{
    // A zero state would make xorshift return zero forever, so a zero seed is replaced.
    randomState.store(seed != 0 ? seed : 0x9e3779b9u, std::memory_order_relaxed);
}
