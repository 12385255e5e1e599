/*
 * A stereo reverb that runs one sample per call. The two inputs are summed and scaled, then fed
 * into eight parallel damped feedback combs per side, whose sums pass through four allpasses in
 * series. Every delay line is a stretch of the single delayLines buffer, handed out in the
 * constructor. Each setter stores its parameter and calls update, which recomputes the wet gains
 * and the comb coefficients. While the input stays silent and the tail has died away, the reverb
 * rests and returns zeros without touching its lines.
 */
#include "MReverb.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace
{
// Lengths are in samples.
constexpr int combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int allpassLengths[4] = {556, 441, 341, 225};
// Each right-side line is 23 samples longer than its left partner, so the two sides decorrelate.
constexpr int stereoSpread = 23;
constexpr float fixedInputGain = 0.015f;
constexpr float allpassFeedback = 0.5f;
// How often a reverb with silent input looks whether its tail has died away: looking reads all its
// delay lines, so not on every sample.
constexpr int restCheckInterval = 4096;

// Zero and denormal values (all exponent bits clear) read as 0, so the tails never slow down
// the processor with denormal arithmetic.
inline bool readsAsZero(float value) noexcept
{
    // Tests the IEEE-754 exponent bits only.
    return (std::bit_cast<uint32_t>(value) & 0x7f800000u) == 0;
}

inline float flushed(float value) noexcept
{
    return readsAsZero(value) ? 0.0f : value;
}
} // namespace

MReverb::MReverb()
{
    // The lines are placed one after another, 25450 floats in all, so delayLines must hold at
    // least that many.
    float* next = delayLines.data();
    const auto place = [&next](float*& buffer, int& length, int wanted)
    {
        buffer = next;
        length = wanted;
        next += wanted;
    };
    for (int i = 0; i < 8; ++i)
    {
        place(combsLeft[static_cast<size_t>(i)].buffer, combsLeft[static_cast<size_t>(i)].length,
              combLengths[i]);
        place(combsRight[static_cast<size_t>(i)].buffer, combsRight[static_cast<size_t>(i)].length,
              combLengths[i] + stereoSpread);
    }
    for (int i = 0; i < 4; ++i)
    {
        auto& left = allpassesLeft[static_cast<size_t>(i)];
        auto& right = allpassesRight[static_cast<size_t>(i)];
        place(left.buffer, left.length, allpassLengths[i]);
        place(right.buffer, right.length, allpassLengths[i] + stereoSpread);
        left.feedback = right.feedback = allpassFeedback;
    }

    // Each setter calls update, so after the last call every derived value matches all six
    // parameters.
    setWet(1.0f);
    setRoomSize(0.84f);
    setDry(0.0f);
    setDamping(0.2f);
    setWidth(1.0f);
    setMode(0.0f);
}

void MReverb::setWet(float value)
{
    wet = value;
    update();
}

void MReverb::setRoomSize(float value)
{
    roomSize = value;
    update();
}

void MReverb::setDry(float value)
{
    dry = value;
    update();
}

void MReverb::setDamping(float value)
{
    damping = value;
    update();
}

void MReverb::setWidth(float value)
{
    width = value;
    update();
}

void MReverb::setMode(float value)
{
    mode = value;
    update();
}

void MReverb::update()
{
    // Width 1 gives wet1 = wet and wet2 = 0, which keeps full separation. Width 0 gives wet/2 for
    // both, which makes the two outputs identical.
    wet1 = wet * (width / 2.0f + 0.5f);
    wet2 = wet * (1.0f - width) / 2.0f;
    // Mode 0.5 or more freezes the reverb: with feedback 1, no damping and no input, the current
    // tail circulates unchanged.
    if (mode >= 0.5f)
    {
        feedback = 1.0f;
        dampingInEffect = 0.0f;
        inputGain = 0.0f;
    }
    else
    {
        feedback = roomSize;
        dampingInEffect = damping;
        inputGain = fixedInputGain;
    }
    for (auto* combs : {&combsLeft, &combsRight})
        for (auto& comb : *combs)
        {
            comb.feedback = feedback;
            comb.damp1 = dampingInEffect;
            comb.damp2 = 1.0f - dampingInEffect;
        }
}

namespace
{
inline float processComb(MReverb::Comb& comb, float input) noexcept
{
    // The comb returns what it wrote length samples ago. A one-pole low-pass filter in the
    // feedback path uses damp1 = damping and damp2 = 1 - damping, so damping 0.2 keeps 0.2 of the
    // filter's old state.
    const float out = flushed(comb.buffer[comb.index]);
    comb.filterStore = flushed(comb.filterStore * comb.damp1 + out * comb.damp2);
    comb.buffer[comb.index] = input + comb.filterStore * comb.feedback;
    if (++comb.index >= comb.length)
        comb.index = 0;
    return out;
}

inline float processAllpass(MReverb::Allpass& allpass, float input) noexcept
{
    const float buffered = flushed(allpass.buffer[allpass.index]);
    // Output is the buffered value minus the input, while the line stores the input plus half the
    // buffered value.
    const float output = buffered - input;
    allpass.buffer[allpass.index] = input + buffered * allpass.feedback;
    if (++allpass.index >= allpass.length)
        allpass.index = 0;
    return output;
}
} // namespace

bool MReverb::holdsOnlySilence() const noexcept
{
    // This walks every float of every line, which is why it runs only every restCheckInterval
    // silent samples.
    for (const float value : delayLines)
        if (!readsAsZero(value))
            return false;
    for (const auto* combs : {&combsLeft, &combsRight})
        for (const auto& comb : *combs)
            if (!readsAsZero(comb.filterStore))
                return false;
    return true;
}

void MReverb::clearState() noexcept
{
    delayLines.fill(0.0f);
    for (auto* combs : {&combsLeft, &combsRight})
        for (auto& comb : *combs)
            comb.filterStore = 0.0f;
}

void MReverb::process(float left, float right, float& wetLeft, float& wetRight) noexcept
{
    const float input = (left + right) * inputGain;
    // A frozen reverb always takes this path, because its inputGain is 0.
    if (input == 0.0f)
    {
        if (isResting)
        {
            wetLeft = 0.0f;
            wetRight = 0.0f;
            return;
        }
        if (++silentInputs >= restCheckInterval)
        {
            silentInputs = 0;
            // Denormals read as 0 everywhere, so clearing them changes nothing that comes out.
            isResting = holdsOnlySilence();
            if (isResting)
            {
                clearState();
                wetLeft = 0.0f;
                wetRight = 0.0f;
                return;
            }
        }
    }
    else
    {
        // Any nonzero input wakes the reverb and restarts the silence count.
        silentInputs = 0;
        isResting = false;
    }
    float outLeft = 0.0f;
    float outRight = 0.0f;
    for (size_t i = 0; i < 8; ++i)
    {
        outLeft += processComb(combsLeft[i], input);
        outRight += processComb(combsRight[i], input);
    }
    for (size_t i = 0; i < 4; ++i)
    {
        outLeft = processAllpass(allpassesLeft[i], outLeft);
        outRight = processAllpass(allpassesRight[i], outRight);
    }
    // The cross terms mix some of each side into the other by wet2, which is 0 at full width.
    wetLeft = wet1 * outLeft + wet2 * outRight;
    wetRight = wet1 * outRight + wet2 * outLeft;
}
