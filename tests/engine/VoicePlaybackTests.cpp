/*
 * Drives sample voices through an EngineHarness and checks what reaches the output: exact frame
 * reads, interpolation kernels, envelope timing, velocity curves, pitch, looping, glide, voice
 * stealing and gains. Most tests add an in-memory sound to the harness's group, start a note
 * through the harness or directly on a voice, render some output samples and compare the channels
 * with values worked out by hand. Parameterised suites run one body over formats, kernels, curves,
 * loop modes or voice modes, and each parameter type has a stream operator so gtest can name the
 * failing case. Tests that change a sample's record call updateDerived before playing.
 */
#include "support/EngineHarness.h"

#include "engine/SharedTables.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

namespace
{
// Frame values that 16-bit storage holds exactly.
constexpr float step = 1.0f / 1024.0f;

// Converts decibels to a linear amplitude factor as 10^(dB/20), so -6 dB gives about 0.501 and 0
// dB gives exactly 1.
float dbToGain(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

class VoiceTest : public ::testing::Test
{
protected:
    // Adds the sound to the fixture harness's group and returns the sample, so a test can change
    // its record before starting notes.
    MSample& addSample(const MemorySound& sound) { return addMemorySample(engine.group(), sound); }

    // The first sample index at which the left channel is at least the given level.
    static int firstIndexAtOrAbove(const std::vector<float>& channel, float wanted)
    {
        // Returns the first index whose value reaches the level, so timing tests can measure how
        // many samples an envelope took.
        for (size_t i = 0; i < channel.size(); ++i)
            if (channel[i] >= wanted)
                return static_cast<int>(i);
        // -1 means the level was never reached, which then fails the timing bounds.
        return -1;
    }

    // Shared by every TEST_F in this file; the parameterised suites build their own
    // default-constructed harness instead.
    EngineHarness engine{4};
};
} // namespace

struct FrameFormat
{
    // 1 for mono or 2 for interleaved stereo frames.
    int channels;
    // True stores the frames as 16-bit integers, false as floats.
    bool sixteenBit;
};

// Lets gtest print the parameter in failure messages, for example "2 channels, 16-bit".
std::ostream& operator<<(std::ostream& out, const FrameFormat& f)
{
    return out << f.channels << " channels, " << (f.sixteenBit ? "16-bit" : "float");
}

class VoiceFrameReads : public ::testing::TestWithParam<FrameFormat>
{
};

// The ramp uses multiples of step, which convert to and from 16-bit without rounding, so exact
// equality holds for both storage types.
TEST_P(VoiceFrameReads, WholePositionsReadTheStoredFrameUnchanged)
{
    const FrameFormat format = GetParam();
    EngineHarness engine;
    MemorySound sound;
    sound.channels = format.channels;
    sound.sixteenBit = format.sixteenBit;
    for (int k = 0; k < 64; ++k)
    {
        // For stereo the right channel is the negated ramp, so a mix-up of the channels shows up
        // as a sign error.
        sound.frames.push_back(static_cast<float>(k) * step);
        if (format.channels == 2)
            sound.frames.push_back(-static_cast<float>(k) * step);
    }
    addMemorySample(engine.group(), sound);

    engine.noteOn(60); // the root key: one frame per output sample
    // Only 16 of the 64 frames are rendered, so the end of the sample is never reached.
    const auto out = engine.render(16);

    for (int k = 0; k < 16; ++k)
    {
        const float expected = static_cast<float>(k) * step;
        EXPECT_EQ(out[0][static_cast<size_t>(k)], expected) << "frame " << k;
        // A mono sound is expected on both outputs unchanged; a stereo sound gives the negated
        // value on the right.
        EXPECT_EQ(out[1][static_cast<size_t>(k)], format.channels == 2 ? -expected : expected)
            << "frame " << k;
    }
}

// Covers every pairing of channel count and storage type.
INSTANTIATE_TEST_SUITE_P(MonoStereoFloatInt, VoiceFrameReads,
                         ::testing::Values(FrameFormat{1, false}, FrameFormat{1, true}, FrameFormat{2, false},
                                           FrameFormat{2, true}));

struct KernelCase
{
    // One of the interpolation constants, or 7 for a value that is not one of them.
    int32_t interpolation;
    // A fractional frame position passed straight to readInterpolated.
    double position;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const KernelCase& c)
{
    return out << "interpolation " << c.interpolation << " at " << c.position;
}

class VoiceInterpolation : public ::testing::TestWithParam<KernelCase>
{
};

// Frames 0.1, 0.5, -0.3, 0.8, 0.2 on the left and their negatives on the right; at position 1.25
// the neighbours are 0.1, 0.5, -0.3, 0.8 and f = 0.25, computed by hand from the kernels.
TEST_P(VoiceInterpolation, KernelsGiveTheHandComputedValue)
{
    // Each case builds its own harness, sets the instrument's interpolation and reads one position
    // from a freshly started voice.
    const KernelCase c = GetParam();
    EngineHarness engine;
    MemorySound sound;
    sound.channels = 2;
    // The five test values are followed by three zero frames.
    for (float value : {0.1f, 0.5f, -0.3f, 0.8f, 0.2f, 0.0f, 0.0f, 0.0f})
    {
        sound.frames.push_back(value);
        sound.frames.push_back(-value);
    }
    MSample& sample = addMemorySample(engine.group(), sound);
    // Set before startNote so the voice starts with the chosen kernel.
    engine.instrument.record.interpolation = c.interpolation;
    MVoice& voice = engine.voice(0);
    // ASSERT ends the test at once if the voice refused the note, since the read below needs a
    // sample.
    ASSERT_TRUE(voice.startNote(&sample, 60, 127, 0));

    // Both outputs start at 1 so a read that leaves them untouched cannot pass, including the
    // silent case that expects 0.
    float left = 1.0f;
    float right = 1.0f;
    voice.readInterpolated(c.position, left, right);
    EXPECT_NEAR(left, c.expected, 1e-6f);
    EXPECT_NEAR(right, -c.expected, 1e-6f);
}

// Mid at 1.25 traced in Horner form with f = 0.25: 1.55 x 0.25 - 2.15 = -1.7625, x 0.25 - 0.2 =
// -0.640625, x 0.25 + 0.5 = 0.33984375. At 0.5 the missing frame before counts as 0, giving
// coefficients 0.1, 0.25, 0.9, -0.75 and f = 0.5: 0.35625.
INSTANTIATE_TEST_SUITE_P(
    HandComputed, VoiceInterpolation,
    ::testing::Values(KernelCase{interpolationLow, 1.25, 0.3f},         // 0.5 + (-0.3 - 0.5) x 0.25
                      KernelCase{interpolationMid, 1.25, 0.33984375f},  // c = 0.5, -0.2, -2.15, 1.55
                      KernelCase{interpolationHigh, 1.25, 0.19944657f}, // z = -0.25
                      KernelCase{interpolationMid, 0.5, 0.35625f},      // no frame before the first: 0
                      KernelCase{interpolationLow, 2.0, -0.3f},         // on a frame: the frame itself
                      KernelCase{interpolationHigh, 2.0, -0.3f}, KernelCase{7, 2.0, -0.3f},
                      KernelCase{7, 1.25, 0.0f})); // unknown type: silence between frames

TEST_F(VoiceTest, MonoVoiceCopiesTheLeftChannelToTheRight)
{
    MemorySound sound;
    // At position 1.5 the read lies between 0.4 and 0.8, so a silent right channel or a silent
    // read cannot pass.
    sound.frames = {0.0f, 0.4f, 0.8f, 0.2f, 0.0f};
    MSample& sample = addSample(sound);
    MVoice& voice = engine.voice(0);
    voice.startNote(&sample, 60, 127, 0);
    float left = 0.0f;
    float right = 0.0f;
    voice.readInterpolated(1.5, left, right);
    EXPECT_NE(left, 0.0f);
    EXPECT_EQ(left, right);
}

TEST_F(VoiceTest, AttackOfZeroReachesFullLevelOnTheFirstSample)
{
    // constantSound(0.5, 1000) makes every frame 0.5, so the output level is the envelope times
    // 0.5.
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.attack = 0.0f;
    sample.updateDerived();
    engine.noteOn(60);
    EXPECT_EQ(engine.renderLeft(1)[0], 0.5f);
}

TEST_F(VoiceTest, AttackTakesAboutItsTimeToReachFullLevel)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.attack = 10.0f; // 441 samples at 44100 Hz
    sample.updateDerived();
    engine.noteOn(60);
    // 10 ms at 44100 Hz is 441 samples; the window 430 to 445 allows for the envelope's step
    // shape.
    const int full = firstIndexAtOrAbove(engine.renderLeft(600), 0.5f);
    EXPECT_GE(full, 430);
    EXPECT_LE(full, 445);
}

TEST_F(VoiceTest, DecayOfZeroHoldsFullLevelWhateverTheSustain)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.decay = 0.0f;
    sample.record.sustain = -40.0f;
    sample.updateDerived();
    engine.noteOn(60);
    // 2000 output samples are checked although the sound holds 1000 frames.
    const auto out = engine.renderLeft(2000);
    EXPECT_EQ(out[1999], 0.5f);
}

TEST_F(VoiceTest, DecayApproachesTheSustainLevel)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.decay = 10.0f;
    sample.record.sustain = -6.0f;
    sample.updateDerived();
    engine.noteOn(60);
    const auto out = engine.renderLeft(10000);
    // After 10000 samples, about 227 ms or over 20 decay times, the level should sit at 0.5 x
    // 0.501, about 0.2506.
    EXPECT_NEAR(out[9999], 0.5f * dbToGain(-6.0), 1e-4f);
}

TEST_F(VoiceTest, ReleaseOfZeroStopsOnTheFirstSampleOfTheRelease)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.release = 0.0f;
    sample.updateDerived();
    engine.noteOn(60);
    // The note off lands at offset 10 of the next render, so sample 9 is still full level and
    // sample 10 is already silent.
    engine.noteOff(60, 10);
    const auto out = engine.renderLeft(20);
    EXPECT_EQ(out[9], 0.5f);
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

TEST_F(VoiceTest, ReleaseTakesAboutItsTimeToEnd)
{
    // No envelope fields are changed, so the sample's default release applies.
    addSample(constantSound(0.5f, 1000)); // release 100 ms: about 4410 samples
    engine.noteOn(60);
    engine.render(100);
    engine.noteOff(60);
    // After 4300 samples of release the voice is still counted; 150 more, 4450 in all, take it
    // past about 4410.
    engine.render(4300);
    EXPECT_EQ(engine.playingVoiceCount(), 1);
    engine.render(150);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

struct VelocityCase
{
    int32_t curve;
    // The level at the lowest velocity, in dB.
    int32_t floorDb;
    // Raises both ends of the range: the last case's floor -40 with offset 10 runs from -30 dB to
    // -10 dB.
    int32_t offsetDb;
    int velocity;
    double expectedDb;
};

std::ostream& operator<<(std::ostream& out, const VelocityCase& c)
{
    return out << "curve " << c.curve << " floor " << c.floorDb << " offset " << c.offsetDb << " velocity "
               << c.velocity;
}

class VoiceVelocity : public ::testing::TestWithParam<VelocityCase>
{
};

TEST_P(VoiceVelocity, CurveFloorAndOffsetSetTheLevel)
{
    const VelocityCase c = GetParam();
    EngineHarness engine;
    addMemorySample(engine.group(), constantSound(0.5f, 1000));
    engine.instrument.record.velocityCurve = c.curve;
    engine.instrument.record.velocityFloor = c.floorDb;
    engine.instrument.record.velocityOffset = c.offsetDb;
    engine.noteOn(60, c.velocity);
    // The gain table steps by 0.01 dB, truncated: within 0.12 %.
    EXPECT_NEAR(engine.renderLeft(1)[0], 0.5f * dbToGain(c.expectedDb),
                0.5f * dbToGain(c.expectedDb) * 0.002f);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, VoiceVelocity,
    ::testing::Values(VelocityCase{velocityCurveStrong, -48, 0, 127, 0.0},
                      VelocityCase{velocityCurveStrong, -48, 0, 64, -48.0 + 48.0 * 64.0 / 127.0},
                      VelocityCase{velocityCurveNormal, -48, 0, 127, 0.0},
                      VelocityCase{velocityCurveNormal, -48, 0, 1, -48.0 + 48.0 * 7.0 / 300.0},
                      VelocityCase{velocityCurveWeak, -48, 0, 63, -48.0 + 48.0 * (1.0 - std::sqrt(0.75))},
                      VelocityCase{9, -48, 0, 63, -48.0 + 48.0 * (1.0 - std::sqrt(0.75))}, // unknown: Weak
                      VelocityCase{velocityCurveStrong, -40, 10, 127, -10.0}));            // span |-40 + 10|

TEST_F(VoiceTest, IgnoreVelocityPlaysEveryVelocityAtFullLevel)
{
    // The record is changed without updateDerived; both notes land on the same key.
    addSample(constantSound(0.5f, 1000)).record.ignoreVelocity = 1;
    engine.noteOn(60, 1);
    engine.noteOn(60, 127);
    const auto out = engine.renderLeft(1);
    // Velocity 1 plays as loud as 127, so the two voices sum to 1.0.
    EXPECT_EQ(out[0], 1.0f); // two voices at 0.5 each
}

TEST_F(VoiceTest, FixedPitchPlaysEveryKeyAtTheSamplePitchPlusFineTune)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.fixedPitch = 1;
    // 50 units of fine tune are expected to equal a ratio of half a semitone, about 1.0293,
    // whatever key is played.
    sample.record.fineTune = 50.0f;
    engine.noteOn(30);
    engine.noteOn(90);
    // One render lets the voices take their pitch before increment is read.
    engine.render(1);
    EXPECT_EQ(engine.voice(0).increment, static_cast<double>(ratioForSemitones(0.5f)));
    EXPECT_EQ(engine.voice(1).increment, static_cast<double>(ratioForSemitones(0.5f)));
}

TEST_F(VoiceTest, KeyAboveTheRootRaisesThePitch)
{
    addSample(constantSound(0.5f, 1000));
    engine.noteOn(72);
    engine.render(1);
    // Key 72 is 12 semitones above root 60, so the voice reads two frames per output sample.
    EXPECT_EQ(engine.voice(0).increment, 2.0);
}

TEST_F(VoiceTest, SampleAtHalfTheEngineRateAdvancesHalfAFramePerSample)
{
    MemorySound sound;
    sound.frames = rampFrames(100, step);
    // Half the engine rate of 44100 Hz, so each output sample advances half a frame.
    sound.sampleRate = 22050;
    addSample(sound);
    // Linear interpolation makes half-frame reads exact: out[1] at position 0.5 is half of step,
    // out[3] at 1.5 is 1.5 x step.
    engine.instrument.record.interpolation = interpolationLow;
    engine.noteOn(60);
    const auto out = engine.renderLeft(5);
    EXPECT_EQ(engine.voice(0).increment, 0.5);
    EXPECT_EQ(out[1], 0.5f * step);
    EXPECT_EQ(out[2], step);
    EXPECT_EQ(out[3], 1.5f * step);
}

TEST_F(VoiceTest, LoopPlaysItsLastFrameThenItsFirst)
{
    MemorySound sound;
    sound.frames = rampFrames(300, step);
    sound.loopMode = loopModeLoop;
    sound.loopStart = 100;
    // loopEnd is not played: frame 199 is followed by frame 100, so one pass of the loop lasts 100
    // samples and out[300] is back at its start.
    sound.loopEnd = 200;
    addSample(sound);
    engine.noteOn(60);
    const auto out = engine.renderLeft(400);
    EXPECT_EQ(out[199], 199 * step);
    EXPECT_EQ(out[200], 100 * step);
    EXPECT_EQ(out[201], 101 * step);
    EXPECT_EQ(out[300], 100 * step);
}

TEST_F(VoiceTest, ALoopShorterThanOneStepKeepsThePositionInsideIt)
{
    MemorySound sound;
    sound.frames = rampFrames(300, step);
    sound.loopMode = loopModeLoop;
    sound.loopStart = 100;
    sound.loopEnd = 102;
    addSample(sound);
    // With an increment of 4 and a loop 2 frames long, every step jumps past the loop end, which
    // tests that wrapping subtracts the loop length repeatedly rather than once.
    engine.noteOn(84); // two octaves up: four frames per sample
    const auto out = engine.renderLeft(20000);
    ASSERT_EQ(engine.voice(0).increment, 4.0);
    EXPECT_TRUE(engine.voice(0).isPlaying());
    EXPECT_GE(engine.voice(0).position, 100.0);
    EXPECT_LT(engine.voice(0).position, 102.0);
    // By sample 25 the position 25 x 4 = 100 has reached the loop; from then on only frames 100
    // and 101 may appear, over 20000 samples.
    for (size_t i = 26; i < out.size(); ++i)
        ASSERT_TRUE(out[i] == 100 * step || out[i] == 101 * step) << "output sample " << i;
}

class VoiceEnd : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(VoiceEnd, UnloopedSampleStopsWhenThePositionReachesTheEnd)
{
    EngineHarness engine;
    MemorySound sound;
    // Played at the root key, the voice reaches the end after 49 output samples.
    sound.frames = rampFrames(50, step); // end = 49
    sound.loopMode = GetParam();
    addMemorySample(engine.group(), sound);
    engine.noteOn(60);
    const auto out = engine.renderLeft(49);
    EXPECT_EQ(out[47], 47 * step);
    // Frame 48 is read on the sample whose step reaches the end; a voice that stops is not mixed.
    EXPECT_EQ(out[48], 0.0f);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

// Both modes must end the voice rather than loop.
INSTANTIATE_TEST_SUITE_P(NoLoopAndOneShot, VoiceEnd, ::testing::Values(loopModeNone, loopModeOneShot));

class VoiceGlide : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(VoiceGlide, NoteStartsAtThePreviousPitchAndGlidesLinearly)
{
    EngineHarness engine;
    addMemorySample(engine.group(), constantSound(0.5f, 10000));
    engine.instrument.record.voiceMode = GetParam();
    // 100 ms at 44100 Hz, the sample count that the checks below split in half.
    engine.instrument.record.glideTime = 100.0f; // 4410 samples
    engine.noteOn(72);                           // 12 semitones above lastNote 60

    MVoice& voice = engine.voice(0);
    engine.render(1);
    // The first sample plays at the ratio of note 60, half of note 72's ratio 2.0.
    EXPECT_NEAR(voice.increment, 1.0, 1e-3); // half of its own pitch
    engine.render(2204);
    // After 2205 samples, half the glide, the ratio is 1.5; a glide even in semitones would give
    // about 1.414 instead.
    EXPECT_NEAR(voice.increment, 1.5, 1e-3); // half way in ratio
    engine.render(2200);
    // At 4405 samples the glide has not finished; by 4415 it holds exactly 2.0.
    EXPECT_LT(voice.increment, 2.0);
    engine.render(10);
    EXPECT_EQ(voice.increment, 2.0);
}

INSTANTIATE_TEST_SUITE_P(MonoAndLegato, VoiceGlide, ::testing::Values(voiceModeMono, voiceModeLegato));

TEST_F(VoiceTest, PolyModeNeverGlides)
{
    addSample(constantSound(0.5f, 1000));
    // The default voice mode is poly, so the glide time must have no effect.
    engine.instrument.record.glideTime = 100.0f;
    engine.noteOn(72);
    engine.render(1);
    EXPECT_EQ(engine.voice(0).increment, 2.0);
}

TEST_F(VoiceTest, StolenVoiceFadesInAbout45SamplesThenStartsTheWaitingNote)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    // A long release keeps the ordinary release from ending the old note, so the only fade
    // measured comes from the steal.
    sample.record.release = 1000.0f;
    sample.updateDerived();
    MVoice& voice = engine.voice(0);
    ASSERT_TRUE(voice.startNote(&sample, 60, 127, 0));
    engine.render(10);

    voice.steal();
    // startNote returns false while the stolen voice fades and keeps the note waiting.
    EXPECT_FALSE(voice.startNote(&sample, 64, 127, 0));
    EXPECT_TRUE(voice.hasPendingNote(64, 3)); // a waiting note of tag 0 answers every channel

    int fadeSamples = 0;
    // Counts single-sample renders until the note changes; the 1000 cap stops the loop if it never
    // does.
    while (voice.getNote() == 60 && fadeSamples < 1000)
    {
        engine.render(1);
        ++fadeSamples;
    }
    EXPECT_GE(fadeSamples, 40);
    EXPECT_LE(fadeSamples, 50);
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_EQ(voice.getNote(), 64);
    EXPECT_FALSE(voice.isReleasing());
    // Once started the waiting note no longer counts as pending.
    EXPECT_FALSE(voice.hasPendingNote(64, 0));
}

TEST_F(VoiceTest, SecondStealStartsTheWaitingNoteAtOnce)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    MVoice& voice = engine.voice(0);
    voice.startNote(&sample, 60, 127, 0);
    engine.render(10);
    voice.steal();
    voice.startNote(&sample, 64, 127, 0);
    // A steal while a note is already waiting starts that note without the fade.
    voice.steal();
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_EQ(voice.getNote(), 64);
    // The note behind the second steal is handed over to the playing voice.
    EXPECT_TRUE(voice.startNote(&sample, 67, 127, 0));
    EXPECT_EQ(voice.getNote(), 67);
    EXPECT_EQ(voice.originalNote, 64);
}

TEST_F(VoiceTest, PanAndGroupVolumeShapeTheSampleGains)
{
    MSample& sample = addSample(constantSound(0.5f, 1000));
    sample.record.pan = -0.5f;
    sample.updateDerived();
    // Pan -0.5 keeps the left gain at 1 and halves the right, so the 0.5 frames come out as 0.5
    // and 0.25.
    EXPECT_EQ(sample.leftGain, 1.0f);
    EXPECT_EQ(sample.rightGain, 0.5f);
    engine.noteOn(60);
    const auto out = engine.render(1);
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_EQ(out[1][0], 0.25f);

    // The group's volume reaches the sample's gains only through updateDerived; at -30 the test
    // expects volumeGain to be exactly zero and the output silent.
    engine.group().record.volume = -30.0f;
    sample.updateDerived();
    EXPECT_EQ(sample.volumeGain, 0.0f);
    EXPECT_EQ(engine.render(1)[0][0], 0.0f);
}
