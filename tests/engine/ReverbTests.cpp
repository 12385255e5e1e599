#include "support/EngineHarness.h"

#include "engine/MInstrument.h"
#include "engine/MReverb.h"

#include <gtest/gtest.h>

namespace
{
// The reverb as the instrument sets it up.
struct InstrumentReverb
{
    MInstrument instrument;
    MReverb& reverb = instrument.reverb;
};

MemorySound impulseSound()
{
    MemorySound sound;
    sound.frames.assign(3000, 0.0f);
    sound.frames[0] = 0.5f;
    return sound;
}
} // namespace

TEST(Reverb, InstrumentParametersGiveTheDerivedSettings)
{
    const MInstrument instrument;
    const MReverb& reverb = instrument.reverb;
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
    EXPECT_FLOAT_EQ(wetLeft, 1.275f * 0.015f);
    EXPECT_FLOAT_EQ(wetRight, 0.225f * 0.015f);
}

TEST(Reverb, FreezeModeHoldsTheTailAndTakesNoInput)
{
    InstrumentReverb r;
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
    engine.render(5000);
    engine.instrument.record.reverbLevel = 1.0f;
    const auto out = engine.render(200);
    // The held tail resumes where it stopped: the first echo 116 samples later.
    EXPECT_EQ(out[0][115], 0.0f);
    EXPECT_NE(out[0][116], 0.0f);
}
