/*
 * Checks modulation in the engine. This covers the LFO's phase increment, table shapes and
 * interpolation, and how pitch bend, controllers and the LFO move the smoothed pitch, gain and pan
 * targets. It also covers how a controller reset and a sample-rate change reach voices and derived
 * values. ModulationTest loads one sample of constant 0.25 into the harness's group, so rendered
 * output shows the gain directly. MIDI events are posted and then rendered before checking,
 * because they take effect during rendering.
 */
#include "support/EngineHarness.h"

#include "engine/SharedTables.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

namespace
{

float centsRatio(int cents)
{
    buildSharedTables(); // test values may be made before any instrument
    return pitchRatioTable()[2400 + cents];
}

class ModulationTest : public ::testing::Test
{
protected:
    ModulationTest() { addMemorySample(engine.group(), constantSound(0.25f)); }

    // A 14-bit bend is split into its low 7 bits and the rest, so the centre 8192 sends 0 and 64.
    void bend(int value) { engine.instrument.postMidiEvent(0xe0, 0, value & 0x7f, value >> 7, 0); }

    // Samples rendered until the smoothed value equals its target, at most limit.
    template <typename Current>
    int samplesUntilSettled(Current current, float target, int limit = 1000)
    {
        int count = 0;
        // The comparison is exact. limit stops the loop when the value never settles, and the
        // count then equals limit.
        while (current() != target && count < limit)
        {
            engine.render(1);
            ++count;
        }
        return count;
    }

    EngineHarness engine{4};
    // This reference binds after engine is built, because it is declared after engine.
    MInstrument& instrument = engine.instrument;
};
} // namespace

TEST_F(ModulationTest, LfoIncrementAtThreeHertzIs292174)
{
    instrument.record.lfoRate = 3.0f;
    instrument.applySettings();
    EXPECT_EQ(instrument.lfo.increment, 292174u);
    // 2^32 / 292174 ≈ 14700 samples per cycle, which is 44100 / 3.
    EXPECT_NEAR(4294967296.0 / instrument.lfo.increment, 14700.0, 1.0); // samples per cycle
}

TEST_F(ModulationTest, LfoIncrementOfRatesNoTableCanHoldStaysDefined)
{
    for (float rate : {-3.0f, 1e30f, INFINITY, NAN, 0.0f})
    {
        instrument.record.lfoRate = rate;
        instrument.applySettings();
    }
    // The loop ends on rate 0, which gives an increment of 0.
    EXPECT_EQ(instrument.lfo.increment, 0u);
    instrument.record.lfoRate = -3.0f;
    instrument.applySettings();
    // A negative rate wraps modulo 2^32: −292174 becomes 4294967296 − 292174.
    EXPECT_EQ(instrument.lfo.increment, 4294967296u - 292174u); // modulo 2^32
}

struct ShapeCase
{
    int32_t shape;
    int index;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c)
{
    return out << "shape " << c.shape << " entry " << c.index;
}

class LfoShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(LfoShapes, TableHoldsTheShape)
{
    const ShapeCase c = GetParam();
    MLFO lfo;
    lfo.setShape(c.shape);
    // Entry 256 repeats entry 0 in every shape listed, so interpolating past the last step needs
    // no wrap.
    EXPECT_NEAR(lfo.table[c.index], c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LfoShapes,
    ::testing::Values(ShapeCase{lfoShapeTriangle, 0, 0.0f}, ShapeCase{lfoShapeTriangle, 32, 0.5f},
                      ShapeCase{lfoShapeTriangle, 64, 1.0f}, ShapeCase{lfoShapeTriangle, 192, -1.0f},
                      ShapeCase{lfoShapeTriangle, 256, 0.0f}, ShapeCase{lfoShapeSin, 64, 1.0f},
                      ShapeCase{lfoShapeSin, 256, 0.0f}, ShapeCase{lfoShapeSaw, 0, -1.0f},
                      ShapeCase{lfoShapeSaw, 255, 1.0f}, ShapeCase{lfoShapeSaw, 256, -1.0f},
                      ShapeCase{lfoShapeSquare, 127, 1.0f}, ShapeCase{lfoShapeSquare, 128, -1.0f},
                      ShapeCase{lfoShapeSquare, 256, 1.0f}, ShapeCase{lfoShapeExponent, 0, -1.0f},
                      ShapeCase{lfoShapeExponent, 128, 1.0f}, ShapeCase{lfoShapeExponent, 256, -1.0f}));

TEST(Lfo, UnknownShapeLeavesTheTableAsItWas)
{
    MLFO lfo;
    lfo.setShape(lfoShapeSquare);
    lfo.setShape(9);
    EXPECT_EQ(lfo.table[0], 1.0f);
    EXPECT_EQ(lfo.table[200], -1.0f);
}

TEST(Lfo, AdvanceInterpolatesBetweenEntriesAndWraps)
{
    MLFO lfo;
    // One table entry spans 2^24 of phase, so 2^23 moves half an entry.
    lfo.increment = 1u << 23; // half a table step
    EXPECT_EQ(lfo.advance(), 0.0f);
    // advance returns the value at the phase before stepping. The second call therefore sits
    // halfway between triangle entries 0 and 1/64, giving 0.5/64.
    EXPECT_EQ(lfo.advance(), 0.5f / 64.0f);
    // One more increment brings the phase to exactly 2^32, which wraps to 0.
    lfo.phase = 0xffffffffu - (1u << 23) + 1u;
    lfo.advance();
    EXPECT_EQ(lfo.phase, 0u); // modulo 2^32
}

TEST_F(ModulationTest, SquareLfoOnPitchSwingsOneSemitoneEachWay)
{
    instrument.record.lfoShape = lfoShapeSquare;
    instrument.record.lfoDestination = lfoDestinationPitch;
    instrument.record.lfoDepth = 1.0f;
    instrument.applySettings();
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.voice(0).increment, static_cast<double>(centsRatio(100)));
    // After 8000 samples, the phase is past the half cycle of 7350, so the square reads -1 and the
    // voice is detuned by -100 cents.
    engine.render(8000); // past the middle of the 14700-sample cycle
    EXPECT_EQ(engine.voice(0).increment, static_cast<double>(centsRatio(-100)));
}

TEST_F(ModulationTest, PitchLeavesTheLfoDetuneWhenTheDepthFallsToZero)
{
    instrument.record.lfoShape = lfoShapeSquare;
    instrument.record.lfoDestination = lfoDestinationPitch;
    instrument.record.lfoDepthSource = lfoDepthSourceModWheel;
    instrument.applySettings();
    engine.controller(1, 127);
    engine.noteOn(60);
    engine.render(100);
    ASSERT_EQ(engine.voice(0).increment, static_cast<double>(centsRatio(100)));

    engine.controller(1, 0);
    engine.render(3 * 44100);
    // Once the depth returns to 0, the detune must decay fully, leaving an increment of exactly 1.
    EXPECT_EQ(engine.voice(0).increment, 1.0);
}

struct BendCase
{
    int value;
    int bendRange;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const BendCase& c)
{
    return out << "bend " << c.value << " range " << c.bendRange;
}

class PitchBend : public ::testing::TestWithParam<BendCase>
{
};

TEST_P(PitchBend, SetsTheTargetFromTheRangeAndTheTable)
{
    const BendCase c = GetParam();
    EngineHarness engine;
    // Controller 6 sets the bend range. The default of 2 needs no message.
    if (c.bendRange != 2)
        engine.controller(6, c.bendRange);
    engine.instrument.postMidiEvent(0xe0, 0, c.value & 0x7f, c.value >> 7, 0);
    engine.render(1);
    EXPECT_EQ(engine.instrument.pitchTarget, c.expected);
    // A MIDI bend sets only the target and leaves the editor's bend amount at 0.
    EXPECT_EQ(engine.instrument.pitchBendAmount, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Values, PitchBend,
                         ::testing::Values(BendCase{16383, 2, centsRatio(199)}, // 1.9998 semitones, truncated
                                           BendCase{0, 2, centsRatio(-200)}, BendCase{8192, 2, 1.0f},
                                           BendCase{0, 12, 0.5f}, // controller 6 widens the range
                                           BendCase{0, 0, centsRatio(-200)})); // 0 leaves it as it was

TEST_F(ModulationTest, PitchBendAmountFromTheEditorSetsTheTarget)
{
    instrument.setPitchBendAmount(-0.5f);
    EXPECT_EQ(instrument.pitchBendAmount, -0.5f);
    // -0.5 of the 2-semitone range is -1 semitone, which is -100 cents.
    EXPECT_EQ(instrument.pitchTarget, centsRatio(-100));
}

TEST_F(ModulationTest, PitchFollowsItsTargetBySteps)
{
    instrument.setPitchBendAmount(1.0f); // 1.1225
    // The pitch reaches its target after 13 rendered samples, but pitchChanging clears only on the
    // following sample.
    EXPECT_EQ(samplesUntilSettled([this] { return instrument.pitchCurrent; }, instrument.pitchTarget), 13);
    EXPECT_TRUE(instrument.pitchChanging);
    engine.render(1);
    EXPECT_FALSE(instrument.pitchChanging);
}

TEST_F(ModulationTest, VoicePitchFollowsTheBend)
{
    engine.noteOn(60);
    bend(0);
    engine.render(200);
    EXPECT_EQ(engine.voice(0).increment, static_cast<double>(centsRatio(-200)));
}

TEST_F(ModulationTest, MasterGainMovesFromOneToZeroInAbout100Samples)
{
    instrument.record.volume = -200.0f;
    instrument.applySettings();
    // At -200 dB the gain target is exactly 0.
    EXPECT_EQ(instrument.gainTarget, 0.0f);
    const int count = samplesUntilSettled([this] { return instrument.gainCurrent; }, 0.0f);
    EXPECT_GE(count, 99);
    EXPECT_LE(count, 101);
}

TEST_F(ModulationTest, VolumeAndExpressionBothWriteTheMasterGainTarget)
{
    // Controller 7 at 0 sets the volume to -60 dB, whose gain is 0.001.
    engine.controller(7, 0);
    engine.render(1);
    EXPECT_EQ(instrument.record.volume, -60.0f);
    EXPECT_NEAR(instrument.gainTarget, 0.001f, 1e-6f);

    // Expression writes the gain target without touching record.volume.
    engine.controller(11, 127);
    engine.render(1);
    EXPECT_EQ(instrument.gainTarget, 1.0f);
    EXPECT_EQ(instrument.record.volume, -60.0f);

    engine.controller(11, 0);
    engine.render(1);
    EXPECT_NEAR(instrument.gainTarget, std::pow(10.0f, -1.5f), 1e-6f); // -30 dB
}

TEST_F(ModulationTest, PanControllersSetThePanAndItsGains)
{
    // Controller 10 at 0 pans fully left. Controller 8 at 96 gives (96 − 64) / 64 = 0.5. The
    // louder side keeps gain 1 and the other side gets 1 − |pan|.
    engine.controller(10, 0);
    engine.render(1);
    EXPECT_EQ(instrument.record.pan, -1.0f);
    EXPECT_EQ(instrument.leftGain, 1.0f);
    EXPECT_EQ(instrument.rightGain, 0.0f);

    engine.controller(8, 96);
    engine.render(1);
    EXPECT_EQ(instrument.record.pan, 0.5f);
    EXPECT_EQ(instrument.leftGain, 0.5f);
    EXPECT_EQ(instrument.rightGain, 1.0f);
}

TEST_F(ModulationTest, ControllersSetGlideTimeReverbAndModWheelDepth)
{
    // At 127, controller 5 sets a glide time of 1000, and controllers 91 and 1 set the reverb
    // level and LFO depth to 1.
    engine.controller(5, 127);
    engine.controller(91, 127);
    engine.controller(1, 127);
    engine.render(1);
    EXPECT_EQ(instrument.record.glideTime, 1000.0f);
    EXPECT_EQ(instrument.record.reverbLevel, 1.0f);
    EXPECT_EQ(instrument.record.lfoDepth, 1.0f);

    engine.controller(5, 0);
    engine.render(1);
    EXPECT_EQ(instrument.record.glideTime, 0.0f);
}

struct DepthSourceCase
{
    int32_t source;
    uint8_t status;
    int data1;
    int data2;
    float expectedDepth;
};

std::ostream& operator<<(std::ostream& out, const DepthSourceCase& c)
{
    return out << "source " << c.source << " status " << static_cast<int>(c.status) << " " << c.data1 << " "
               << c.data2;
}

class LfoDepthSources : public ::testing::TestWithParam<DepthSourceCase>
{
};

TEST_P(LfoDepthSources, OnlyTheChosenSourceSetsTheDepth)
{
    const DepthSourceCase c = GetParam();
    EngineHarness engine;
    // Only the event matching the chosen depth source may change the depth, and unknown source 7
    // acts as none.
    engine.instrument.record.lfoDepthSource = c.source;
    engine.instrument.postMidiEvent(c.status, 0, c.data1, c.data2, 0);
    engine.render(1);
    EXPECT_EQ(engine.instrument.record.lfoDepth, c.expectedDepth);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LfoDepthSources,
    ::testing::Values(DepthSourceCase{lfoDepthSourceModWheel, 0xb0, 1, 127, 1.0f},
                      DepthSourceCase{lfoDepthSourceAfterTouch, 0xb0, 1, 127, 0.0f},
                      DepthSourceCase{lfoDepthSourceAfterTouch, 0xa0, 99, 127, 1.0f}, // whatever the key
                      DepthSourceCase{lfoDepthSourceModWheel, 0xa0, 60, 127, 0.0f},
                      DepthSourceCase{lfoDepthSourceVelocity, 0x90, 60, 127, 1.0f}, // curve at 127
                      DepthSourceCase{lfoDepthSourceNone, 0x90, 60, 127, 0.0f},
                      DepthSourceCase{7, 0xb0, 1, 127, 0.0f})); // unknown source: none

TEST_F(ModulationTest, ExpressionLfoDrivesTheMasterGain)
{
    instrument.record.lfoDestination = lfoDestinationExpression;
    instrument.record.lfoShape = lfoShapeSquare;
    instrument.applySettings();
    engine.noteOn(60);
    // With the depth still 0, the LFO holds the gain at zero.
    EXPECT_EQ(engine.renderLeft(4)[3], 0.0f); // depth 0: silent

    instrument.record.lfoDepth = 1.0f;
    const auto out = engine.renderLeft(8000);
    EXPECT_EQ(out[10], 0.25f);
    // Past the half cycle the square reads -1, and the gain uses its magnitude, so the constant
    // 0.25 passes unchanged.
    EXPECT_EQ(out[7900], 0.25f); // |-1|
}

TEST_F(ModulationTest, PanLfoSwingsThePanSetting)
{
    instrument.record.lfoDestination = lfoDestinationPan;
    instrument.record.lfoShape = lfoShapeSquare;
    instrument.record.lfoDepth = 0.5f;
    instrument.applySettings();
    engine.render(10);
    // A square at depth 0.5 swings the pan between 0.5 and -0.5 and recomputes the side gains each
    // time.
    EXPECT_EQ(instrument.record.pan, 0.5f);
    EXPECT_EQ(instrument.leftGain, 0.5f);
    engine.render(8000);
    EXPECT_EQ(instrument.record.pan, -0.5f);
    EXPECT_EQ(instrument.rightGain, 0.5f);
}

TEST_F(ModulationTest, SampleRateRecomputesEnvelopesButNotTheLfo)
{
    MSample& sample = *engine.group().samples[0];
    sample.record.attack = 10.0f;
    sample.updateDerived();
    const uint32_t increment = instrument.lfo.increment;

    // The attack coefficient is recomputed at once: 10 ms at 96000 Hz is 960 samples, so 1 −
    // e^(−1/960). The LFO increment waits for applySettings.
    instrument.setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(sample.attackCoef, static_cast<float>(1.0 - std::exp(-1.0 / 960.0)));
    EXPECT_EQ(instrument.lfo.increment, increment);
    instrument.applySettings();
    EXPECT_EQ(instrument.lfo.increment, static_cast<uint32_t>(3.0f * 256.0f / 96000.0f * 16777216.0f));

    // A sample rate of 0 is ignored, and the LFO keeps 44100.
    instrument.setSampleRate(0.0f);
    EXPECT_EQ(instrument.lfo.sampleRate, 44100.0f);
}

TEST_F(ModulationTest, ApplySettingsTellsTheDelegate)
{
    struct Delegate : VRQDelegate
    {
        void settingsChanged() override { ++count; }
        int count = 0;
    } delegate;
    instrument.delegate = &delegate;
    instrument.applySettings();
    engine.controller(7, 100);
    engine.render(1);
    // Both the direct applySettings call and controller 7 notify the delegate, making two calls.
    EXPECT_EQ(delegate.count, 2);
    instrument.delegate = nullptr;
}

TEST_F(ModulationTest, ResetControllersZeroesAllButTheMixerControllers)
{
    instrument.record.glideTime = 300.0f;
    for (int number : {1, 7, 64, 100})
        engine.controller(number, 100);
    engine.noteOn(60);
    engine.render(10);
    // Controller 64 at 100 holds the sustain down, so the note keeps playing.
    ASSERT_TRUE(instrument.sustainDown);

    engine.controller(121, 0);
    engine.render(1);
    // Controller 121 is queued and takes effect only on the next block.
    EXPECT_EQ(instrument.pendingEvents.size(), 1) << "the reset waits for the next block as one event";
    engine.render(1);
    EXPECT_FALSE(instrument.sustainDown);
    EXPECT_TRUE(engine.voice(0).isReleasing());
    EXPECT_EQ(instrument.record.lfoDepth, 0.0f);
    EXPECT_EQ(instrument.record.glideTime, 0.0f);
    EXPECT_EQ(instrument.controllerValue[1], 0);
    EXPECT_EQ(instrument.controllerValue[100], 0);
    // The reset clears sustain, releasing the voice, and zeroes the LFO depth, glide time and
    // controllers 1 and 100, but volume controller 7 keeps its value.
    EXPECT_EQ(instrument.controllerValue[7], 100);
}
