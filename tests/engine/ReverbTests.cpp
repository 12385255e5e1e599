/*
 * Tests MReverb as MInstrument configures it. Covered are the derived gains, feedback, damping and
 * delay lengths; the exact delay before the first wet sample; and freeze mode. They also cover how
 * the renderer adds the wet signal to the first output pair only, scaled by the instrument's
 * reverb level. Resting is tested too: a reverb whose tail has died out stops computing, yet must
 * later produce output bit-identical to a new reverb. Direct tests call process() one sample at a
 * time, while renderer tests go through EngineHarness with an impulse sound.
 */
#include "support/EngineHarness.h"

#include "engine/MInstrument.h"
#include "engine/MReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The reverb as the instrument sets it up.
struct InstrumentReverb
{
    MInstrument instrument;
    // The reference is valid because instrument is declared first and so is constructed before it;
    // changes made through it act on the instrument's own reverb.
    MReverb& reverb = instrument.reverb;
};

MemorySound impulseSound()
{
    MemorySound sound;
    // A single 0.5 at frame 0 followed by 2999 zeros, long enough to cover the 2000 rendered
    // samples.
    sound.frames.assign(3000, 0.0f);
    sound.frames[0] = 0.5f;
    return sound;
}
} // namespace

TEST(Reverb, InstrumentParametersGiveTheDerivedSettings)
{
    const MInstrument instrument;
    const MReverb& reverb = instrument.reverb;
    // Later tests build on these values: a first wet sample equals the input times inputGain times
    // wet1 on its own side and times wet2 on the other.
    EXPECT_FLOAT_EQ(reverb.wet1, 1.275f);
    EXPECT_FLOAT_EQ(reverb.wet2, 0.225f);
    EXPECT_FLOAT_EQ(reverb.inputGain, 0.015f);
    for (const auto& comb : reverb.combsLeft)
    {
        EXPECT_FLOAT_EQ(comb.feedback, 0.868f);
        EXPECT_FLOAT_EQ(comb.damp1, 0.4f);
        EXPECT_FLOAT_EQ(comb.damp2, 0.6f);
    }
    EXPECT_EQ(reverb.combsRight[7].length, 1640);
    EXPECT_EQ(reverb.allpassesRight[3].length, 248);
}

TEST(Reverb, LeftImpulseFirstComesBackAfter1116Samples)
{
    InstrumentReverb r;
    float wetLeft = 0.0f;
    float wetRight = 0.0f;
    for (int i = 0; i < 1116; ++i)
    {
        r.reverb.process(i == 0 ? 1.0f : 0.0f, 0.0f, wetLeft, wetRight);
        ASSERT_EQ(wetLeft, 0.0f) << "sample " << i;
        ASSERT_EQ(wetRight, 0.0f) << "sample " << i;
    }
    r.reverb.process(0.0f, 0.0f, wetLeft, wetRight);
    // With an input of 1.0 on the left: 1.0 x 0.015 x 1.275 = 0.019125 on the left and 1.0 x 0.015
    // x 0.225 = 0.003375 on the right.
    EXPECT_FLOAT_EQ(wetLeft, 1.275f * 0.015f);
    EXPECT_FLOAT_EQ(wetRight, 0.225f * 0.015f);
}

TEST(Reverb, FreezeModeHoldsTheTailAndTakesNoInput)
{
    InstrumentReverb r;
    // Mode 1.0 freezes the reverb: no new input enters, and the combs keep what they hold.
    r.reverb.setMode(1.0f);
    EXPECT_EQ(r.reverb.inputGain, 0.0f);
    EXPECT_EQ(r.reverb.combsLeft[0].feedback, 1.0f);
    EXPECT_EQ(r.reverb.combsLeft[0].damp2, 1.0f);
}

TEST(Reverb, LevelZeroLeavesTheFirstPairDry)
{
    EngineHarness engine;
    addMemorySample(engine.group(), impulseSound());
    engine.noteOn(60);
    const auto out = engine.render(2000);
    // With the reverb level at zero, the output is the dry impulse alone and every later sample
    // stays exactly zero.
    EXPECT_EQ(out[0][0], 0.5f);
    for (size_t i = 1; i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], 0.0f) << "sample " << i;
}

TEST(Reverb, RendererAddsTheWetFirstPairScaledByTheLevel)
{
    EngineHarness engine;
    addMemorySample(engine.group(), impulseSound());
    engine.instrument.record.reverbLevel = 0.5f;
    engine.noteOn(60);
    const auto out = engine.render(2000);
    // The dry 0.5 stays at sample 0, and nothing is added until 1116, where the wet value is then
    // scaled by the level of 0.5.
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_EQ(out[0][1115], 0.0f);
    // Both channels carry 0.5, so the reverb's input is 1 x 0.015 on each side.
    EXPECT_FLOAT_EQ(out[0][1116], 1.275f * 0.015f * 0.5f);
    EXPECT_FLOAT_EQ(out[1][1116], 0.225f * 0.015f * 0.5f);
}

TEST(Reverb, OtherPairsGetNoReverb)
{
    EngineHarness engine;
    addMemorySample(engine.group(), impulseSound());
    // Output 1 routes the dry sound to the second pair, channels 2 and 3; it gets no reverb, and
    // the first pair gets none either.
    engine.group().record.output = 1;
    engine.instrument.record.reverbLevel = 1.0f;
    engine.noteOn(60);
    const auto out = engine.render(2000, 4);
    EXPECT_EQ(out[2][0], 0.5f);
    for (size_t channel : {0u, 1u, 2u, 3u})
        EXPECT_EQ(out[channel][1116], 0.0f) << "channel " << channel;
}

TEST(Reverb, StandsStillWhileTheLevelIsZero)
{
    EngineHarness engine;
    addMemorySample(engine.group(), impulseSound());
    engine.instrument.record.reverbLevel = 1.0f;
    engine.noteOn(60);
    engine.render(1000);
    engine.instrument.record.reverbLevel = 0.0f;
    // If the reverb advanced during these 5000 samples, its first echo would fall inside them
    // rather than after the level is restored.
    engine.render(5000);
    engine.instrument.record.reverbLevel = 1.0f;
    const auto out = engine.render(200);
    // The held tail resumes where it stopped: the first echo 116 samples later.
    EXPECT_EQ(out[0][115], 0.0f);
    EXPECT_NE(out[0][116], 0.0f);
}

namespace
{
// Feeds an impulse of the given height followed by silence and returns both channels' wet output.
std::vector<float> impulseResponse(MReverb& reverb, float height, int samples)
{
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
    {
        float wetLeft = 0.0f;
        float wetRight = 0.0f;
        // Only the left input is fed, and the right input stays 0 throughout.
        reverb.process(i == 0 ? height : 0.0f, 0.0f, wetLeft, wetRight);
        out.push_back(wetLeft);
        out.push_back(wetRight);
    }
    return out;
}

constexpr int secondOfSamples = 44100;
// Two minutes of samples bounds the wait for resting, so a tail that never dies makes the
// assertion fail rather than loop forever.
constexpr int longestTail = 120 * secondOfSamples;
} // namespace

// A reverb at rest computes nothing, so it must come back exactly as one that never stopped: the
// same response, to the bit, as a new reverb, wherever its delay lines' positions were left.
TEST(Reverb, RestsOnlyOnceItsTailIsSilentAndWakesAsIfNew)
{
    InstrumentReverb rested;
    const std::vector<float> tail = impulseResponse(rested.reverb, 1.0f, secondOfSamples);
    EXPECT_FALSE(rested.reverb.resting());
    EXPECT_TRUE(std::any_of(tail.end() - 2000, tail.end(), [](float v) { return v != 0.0f; }))
        << "a second after the impulse the tail still sounds";

    int silence = 0;
    // Counts silent samples until resting() turns true or the bound is reached.
    for (float wetLeft = 0.0f, wetRight = 0.0f; !rested.reverb.resting() && silence < longestTail; ++silence)
        rested.reverb.process(0.0f, 0.0f, wetLeft, wetRight);
    ASSERT_TRUE(rested.reverb.resting()) << "the tail dies away to nothing";

    // An odd length, so that the rested reverb's delay lines do not stand where a new one's do.
    impulseResponse(rested.reverb, 0.0f, 777);
    InstrumentReverb fresh;
    const std::vector<float> woken = impulseResponse(rested.reverb, 0.3f, 3 * secondOfSamples);
    EXPECT_FALSE(rested.reverb.resting());
    const std::vector<float> expected = impulseResponse(fresh.reverb, 0.3f, 3 * secondOfSamples);
    ASSERT_EQ(woken.size(), expected.size());
    // memcmp compares the raw float bits, so even a last-bit difference or a zero of the other
    // sign fails the test.
    EXPECT_EQ(0, std::memcmp(woken.data(), expected.data(), woken.size() * sizeof(float)));
}

TEST(Reverb, NeverRestsWhileFrozenWithATail)
{
    InstrumentReverb r;
    impulseResponse(r.reverb, 1.0f, 2000);
    // After 2000 samples of tail the reverb is frozen; ten seconds later its output is still
    // non-zero and it has not rested.
    r.reverb.setMode(1.0f);
    const std::vector<float> held = impulseResponse(r.reverb, 0.0f, 10 * secondOfSamples);
    EXPECT_FALSE(r.reverb.resting());
    EXPECT_NE(held.back(), 0.0f);
}
