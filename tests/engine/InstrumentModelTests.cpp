/*
 * Checks the instrument model's starting state: its settings, its single default group, its 32
 * idle voices and its per-note arrays. It also covers group activation and when the delegate is
 * notified, the key and velocity cells a group builds from its samples, and the clamping of sample
 * positions to the sound. The rest exercises rendering with no voices, the shared pitch, decibel
 * and velocity tables, and the fallbacks for out-of-range enumeration values. CountingDelegate
 * counts notifications, and framesOfLength builds silent sounds of a given length.
 */
#include "support/MemorySample.h"

#include "engine/MDSVoice.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/SharedTables.h"
#include "resources/DefaultLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The test that installs it sets instrument.delegate back to null before the delegate is
// destroyed.
struct CountingDelegate : VRQDelegate
{
    void activeGroupsChanged() override { ++activeGroupChanges; }
    void settingsChanged() override { ++settingsChanges; }
    int activeGroupChanges = 0;
    int settingsChanges = 0;
};

MemorySound framesOfLength(int frames)
{
    MemorySound sound;
    sound.frames.assign(static_cast<size_t>(frames), 0.0f);
    return sound;
}
} // namespace

// The engine knows nothing of faces: the layout of a new instrument is the one its maker gives
// (the processor gives the built-in one), and the defaults bring it back.
TEST(InstrumentModel, TheDefaultLayoutIsTheOneTheInstrumentsMakerGives)
{
    MInstrument instrument("<player width=\"10\" height=\"10\"/>");
    EXPECT_EQ(instrument.layoutXml, "<player width=\"10\" height=\"10\"/>");
    instrument.layoutXml = "<player/>";
    // createDefaultGroup restores the layout given at construction and discards the edit made just
    // above.
    instrument.createDefaultGroup();
    EXPECT_EQ(instrument.layoutXml, "<player width=\"10\" height=\"10\"/>");

    // The default constructor gives an empty layout.
    EXPECT_EQ(MInstrument().layoutXml, "");
}

TEST(InstrumentModel, NewInstrumentHasOneActiveCurrentDefaultGroupAndTheDefaultSettings)
{
    MInstrument instrument(resources::defaultLayoutXml);
    ASSERT_EQ(instrument.groups.size(), 1u);
    EXPECT_EQ(instrument.groups[0]->name, "Default Group");
    EXPECT_TRUE(instrument.groups[0]->samples.empty());
    EXPECT_EQ(instrument.currentGroup, instrument.groups[0].get());
    EXPECT_EQ(instrument.currentGroupIndex(), 0);
    ASSERT_EQ(instrument.activeGroups.size(), 1u);
    EXPECT_EQ(instrument.activeGroups[0], instrument.groups[0].get());

    const InstrumentRecord& r = instrument.record;
    // Each stored setting starts equal to its live counterpart.
    EXPECT_EQ(r.streamBufferFrames, 44100);
    EXPECT_EQ(r.storedStreamBufferFrames, 44100);
    EXPECT_EQ(r.sixteenBit, 1u);
    EXPECT_EQ(r.storedSixteenBit, 1u);
    EXPECT_EQ(r.diskStreaming, 1u);
    EXPECT_EQ(r.storedDiskStreaming, 1u);
    EXPECT_EQ(r.polyphony, 32);
    EXPECT_EQ(r.storedPolyphony, 32);
    EXPECT_EQ(r.interpolation, 2);
    EXPECT_EQ(r.velocityCurve, 0);
    EXPECT_EQ(r.voiceMode, 0);
    EXPECT_EQ(r.glideTime, 0.0f);
    EXPECT_EQ(r.volume, 0.0f);
    EXPECT_EQ(r.pan, 0.0f);
    EXPECT_EQ(r.lfoShape, 0);
    EXPECT_EQ(r.lfoDestination, 1);
    EXPECT_EQ(r.lfoDepthSource, 1);
    EXPECT_EQ(r.lfoRate, 3.0f);
    EXPECT_EQ(r.lfoDepth, 0.0f);
    EXPECT_EQ(r.reverbLevel, 0.0f);
    EXPECT_EQ(r.velocityFloor, -48);
    EXPECT_EQ(r.velocityOffset, 0);
    for (const uint8_t b : r.reserved)
        ASSERT_EQ(b, 0);

    EXPECT_EQ(instrument.name, "Untitled");
    EXPECT_EQ(instrument.vendor, "Dunmarrow");
    EXPECT_EQ(instrument.faceImageSize, 0);
    EXPECT_TRUE(instrument.faceImage.empty());
    EXPECT_EQ(instrument.layoutXml, resources::defaultLayoutXml);
    // Any edit to the built-in layout has to update this byte count.
    EXPECT_EQ(instrument.layoutXml.size(), 1036u);

    // The voice count matches the default polyphony of 32.
    ASSERT_EQ(instrument.voices.size(), 32u);
    for (const auto& voice : instrument.voices)
    {
        EXPECT_NE(dynamic_cast<MDSVoice*>(voice.get()), nullptr);
        EXPECT_FALSE(voice->isPlaying());
    }
    EXPECT_EQ(instrument.noteVelocity.size(), 128u);
    for (const uint8_t v : instrument.noteVelocity)
        EXPECT_EQ(v, 127);
    for (const double t : instrument.noteOnTime)
        EXPECT_EQ(t, 0.0);
    for (const uint8_t v : instrument.controllerValue)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(instrument.lastNote, 60);
    EXPECT_EQ(instrument.bendRange, 2);
    EXPECT_EQ(instrument.sampleRate, 44100.0f);
    // This is the default rate × 256 / sampleRate × 2^24, truncated: 3 × 256 / 44100 × 16777216 ≈
    // 292174.6 gives 292174.
    EXPECT_EQ(instrument.lfo.increment, 292174u) << "a triangle at 3 Hz";
    EXPECT_FALSE(instrument.suspended.load());
}

TEST(InstrumentModel, NewGroupsStartAtTheirDefaultsAndBecomeCurrent)
{
    MInstrument instrument;
    // The added group becomes current at index 1, after the default group.
    MGroup* added = instrument.addGroup("Second");
    EXPECT_EQ(instrument.currentGroup, added);
    EXPECT_EQ(instrument.currentGroupIndex(), 1);
    EXPECT_EQ(added->name, "Second");

    const GroupRecord& r = added->record;
    EXPECT_EQ(r.activationController, 1);
    EXPECT_EQ(r.keyHigh, 127);
    EXPECT_EQ(r.velocityHigh, 127);
    EXPECT_EQ(r.activation, 0);
    EXPECT_EQ(r.keyLow, 0);
    EXPECT_EQ(r.velocityLow, 0);
    EXPECT_EQ(r.output, 0);
    EXPECT_EQ(r.volume, 0.0f);
    // Both counters start at 0, so a group's first round-robin pick is its second sample.
    EXPECT_EQ(added->lastPick, 0);
    EXPECT_EQ(added->stackIndex, 0);
}

TEST(InstrumentModel, ActivationNotifiesOnlyWhenTheActiveGroupsReallyChange)
{
    MInstrument instrument;
    CountingDelegate delegate;
    instrument.delegate = &delegate;
    MGroup* first = instrument.groups[0].get();
    MGroup* second = instrument.addGroup("Second");

    // Each of these three calls leaves the list unchanged, so none of them may notify.
    instrument.activateGroup(first); // already active
    instrument.activateGroup(nullptr);
    instrument.deactivateGroup(second); // not active
    EXPECT_EQ(delegate.activeGroupChanges, 0);

    instrument.activateGroup(second);
    instrument.deactivateGroup(first);
    // One notification per call that really changed the list.
    EXPECT_EQ(delegate.activeGroupChanges, 2);
    ASSERT_EQ(instrument.activeGroups.size(), 1u);
    EXPECT_EQ(instrument.activeGroups[0], second);

    instrument.activateGroup(first);
    EXPECT_EQ(instrument.activeGroups.back(), first) << "groups are kept in the order they were activated";

    // clear empties the list without notifying, so the count stays at 3.
    instrument.clear();
    EXPECT_EQ(delegate.activeGroupChanges, 3) << "deleting the groups empties the list without notifying";
    EXPECT_TRUE(instrument.groups.empty());
    EXPECT_TRUE(instrument.activeGroups.empty());
    EXPECT_EQ(instrument.currentGroup, nullptr);
    EXPECT_EQ(instrument.currentGroupIndex(), -1);
    // The delegate is destroyed before the instrument because locals go in reverse order, so the
    // pointer is cleared first.
    instrument.delegate = nullptr;
}

TEST(InstrumentModel, LookupCellsHoldTheMappedSamplesInTheOrderAdded)
{
    MInstrument instrument;
    MGroup& group = *instrument.groups[0];

    auto first = makeMemorySample(instrument, framesOfLength(10));
    // first covers keys 60-62 at velocities 1-64, and second covers key 61 at every velocity.
    first->record.keyLow = 60;
    first->record.keyHigh = 62;
    first->record.velocityLow = 1;
    first->record.velocityHigh = 64;
    auto second = makeMemorySample(instrument, framesOfLength(10));
    second->record.keyLow = 61;
    second->record.keyHigh = 61;
    auto inverted = makeMemorySample(instrument, framesOfLength(10));
    // The range is inverted, so this sample must land in no cell.
    inverted->record.keyLow = 70;
    inverted->record.keyHigh = 65;
    auto beyondTheKeyboard = makeMemorySample(instrument, framesOfLength(10));
    // This range is clamped to keys 0-127 and to velocity 127 only.
    beyondTheKeyboard->record.keyLow = -20;
    beyondTheKeyboard->record.keyHigh = 500;
    beyondTheKeyboard->record.velocityLow = 127;
    beyondTheKeyboard->record.velocityHigh = 900;

    MSample* a = first.get();
    MSample* b = second.get();
    MSample* c = beyondTheKeyboard.get();
    // A null sample is refused and adds nothing.
    EXPECT_FALSE(group.addSample(nullptr));
    for (auto* s : {&first, &second, &inverted, &beyondTheKeyboard})
        ASSERT_TRUE(group.addSample(std::move(*s)));

    const auto cellOf = [&group](int key, int velocity)
    {
        const auto cell = group.cell(key, velocity);
        return std::vector<MSample*>(cell.begin(), cell.end());
    };
    // At key 61, velocity 64, both samples appear in the order they were added. At velocity 65,
    // only second remains.
    EXPECT_EQ(cellOf(61, 64), (std::vector<MSample*>{a, b}));
    EXPECT_EQ(cellOf(61, 65), (std::vector<MSample*>{b}));
    // Velocity 0 lies below first's velocityLow of 1, and second maps only key 61.
    EXPECT_EQ(cellOf(60, 0), (std::vector<MSample*>{}));
    EXPECT_EQ(cellOf(62, 127), (std::vector<MSample*>{c}));
    EXPECT_EQ(cellOf(67, 10), (std::vector<MSample*>{})) << "keyLow above keyHigh maps nowhere";
    EXPECT_EQ(cellOf(0, 127), (std::vector<MSample*>{c}));
    EXPECT_EQ(cellOf(127, 127), (std::vector<MSample*>{c}));
    // Keys outside 0-127 give an empty cell rather than indexing out of range.
    EXPECT_TRUE(group.cell(128, 0).empty());
    EXPECT_TRUE(group.cell(-1, 0).empty());
    // addSample points the sample back at its group.
    EXPECT_EQ(a->group, &group);
}

TEST(InstrumentModel, NormalisePositionsClampsToTheSound)
{
    struct Case
    {
        int frames;
        uint64_t start, end, loopStart, loopEnd;
        uint64_t wantStart, wantEnd, wantLoopStart, wantLoopEnd;
    };
    // Every expected row keeps start < end and start ≤ loopStart < loopEnd ≤ end. For example,
    // start 600 after end 500 becomes 499, and the loop 0-900 shrinks to 499-500.
    const Case cases[] = {
        {1000, 5000, 0, 0, 5000, 0, 1, 0, 1},         // everything out of range
        {1000, 10, 500, 100, 400, 10, 500, 100, 400}, // already right
        {1000, 600, 500, 0, 900, 499, 500, 499, 500}, // start after end, loop around both
        {1000, 0, 999, 300, 300, 0, 999, 299, 300},   // empty loop
        {0, 7, 9, 3, 5, 0, 1, 0, 1},                  // a sound of no frames wraps nothing
    };
    for (const Case& c : cases)
    {
        MInstrument instrument;
        auto sample = makeMemorySample(instrument, framesOfLength(c.frames));
        sample->record.start = c.start;
        sample->record.end = c.end;
        sample->record.loopStart = c.loopStart;
        sample->record.loopEnd = c.loopEnd;
        sample->normalisePositions();
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(sample->record.start, c.wantStart);
        EXPECT_EQ(sample->record.end, c.wantEnd);
        EXPECT_EQ(sample->record.loopStart, c.wantLoopStart);
        EXPECT_EQ(sample->record.loopEnd, c.wantLoopEnd);
    }
}

TEST(InstrumentModel, NoVoicesMeansNotesAreAcceptedInSilence)
{
    MInstrument instrument;
    instrument.record.polyphony = 0;
    // With polyphony 0, buildVoices creates no voices.
    instrument.buildVoices();
    EXPECT_TRUE(instrument.voices.empty());
    addMemorySample(*instrument.groups[0], framesOfLength(100));
    instrument.postMidiEvent(0x90, 0, 60, 100, 0);
    // Only left[0] is seeded with 1, so a renderBlock that left the buffer untouched would fail at
    // index 0.
    float left[64] = {1.0f};
    float right[64] = {1.0f};
    float* channels[] = {left, right};
    instrument.renderBlock(channels, 2, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[i], 0.0f);
}

TEST(SharedTables, PitchRatiosComeFromTheCentTableWithinTwoOctaves)
{
    // Within ±24 semitones the ratio comes from the cent table. Outside that range it is computed
    // directly.
    buildSharedTables();
    EXPECT_EQ(ratioForSemitones(12.0f), 2.0f);
    EXPECT_EQ(ratioForSemitones(0.0f), 1.0f);
    EXPECT_EQ(ratioForSemitones(-24.0f), 0.25f);
    EXPECT_EQ(ratioForSemitones(24.0f), 4.0f);
    // 0.019 and 0.015 semitones are 1.9 and 1.5 cents, and both truncate to 1 cent.
    EXPECT_EQ(ratioForSemitones(0.019f), ratioForSemitones(0.015f)) << "both are one cent";
    EXPECT_FLOAT_EQ(ratioForSemitones(0.015f), static_cast<float>(std::pow(2.0, 1.0 / 1200.0)));
    // -1.9 cents truncates to -1 cent, which is entry 2399, one below the 0-cent entry at 2400.
    EXPECT_EQ(ratioForSemitones(-0.019f), pitchRatioTable()[2399]) << "truncated towards zero";
    EXPECT_FLOAT_EQ(ratioForSemitones(25.5f), static_cast<float>(std::pow(2.0, 25.5 / 12.0)))
        << "computed directly outside the table";
}

TEST(SharedTables, DecibelGainsComeFromTheTableFromMinusSixtyToZero)
{
    buildSharedTables();
    EXPECT_EQ(gainForDb(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(gainForDb(-6.0f), static_cast<float>(std::pow(10.0, -0.3)));
    // An entry of 5400 for -6 dB fits 100 entries per dB counted from -60: (−6 + 60) × 100 = 5400.
    EXPECT_EQ(gainForDb(-6.0f), dbGainTable()[5400]);
    EXPECT_FLOAT_EQ(gainForDb(-60.0f), 0.001f);
    // 3 dB and -80 dB fall outside the table and follow 10^(dB/20).
    EXPECT_FLOAT_EQ(gainForDb(3.0f), static_cast<float>(std::pow(10.0, 0.15)));
    EXPECT_FLOAT_EQ(gainForDb(-80.0f), 0.0001f);
}

TEST(SharedTables, VelocityCurvesHaveTheirShapes)
{
    buildSharedTables();
    const float* normal = velocityCurveTable(0);
    const float* weak = velocityCurveTable(1);
    const float* strong = velocityCurveTable(2);
    EXPECT_FLOAT_EQ(normal[0], 3.0f / 300.0f);
    EXPECT_FLOAT_EQ(normal[64], 226.0f / 300.0f);
    EXPECT_FLOAT_EQ(normal[127], 1.0f);
    EXPECT_EQ(weak[0], 0.0f);
    EXPECT_FLOAT_EQ(weak[63], static_cast<float>(1.0 - std::sqrt(1.0 - 0.25)));
    EXPECT_FLOAT_EQ(weak[127], 1.0f);
    EXPECT_FLOAT_EQ(strong[64], 64.0f / 127.0f);
    // Normal may stay flat between neighbouring velocities, but Weak must strictly rise.
    for (int v = 1; v < 128; ++v)
    {
        EXPECT_GE(normal[v], normal[v - 1]);
        EXPECT_GT(weak[v], weak[v - 1]);
    }
    EXPECT_EQ(velocityCurveValue(7, 90), weak[90]) << "an unknown curve plays as Weak";
}

TEST(Enumerations, OutOfRangeValuesReadAsTheirFallbacks)
{
    // Out-of-range values fall back: curves to Weak, selection to total random, activation to
    // manual, and LFO destination and depth source to none. Valid values such as 2, 1 and 3 pass
    // through unchanged.
    EXPECT_EQ(effectiveVelocityCurve(3), velocityCurveWeak);
    EXPECT_EQ(effectiveVelocityCurve(-1), velocityCurveWeak);
    EXPECT_EQ(effectiveVelocityCurve(2), velocityCurveStrong);
    EXPECT_EQ(effectiveSelection(4), selectionTotalRandom);
    EXPECT_EQ(effectiveSelection(1), selectionRoundRobin);
    EXPECT_EQ(effectiveActivation(6), activationManual);
    EXPECT_EQ(effectiveActivation(-3), activationManual);
    EXPECT_EQ(effectiveLfoDestination(4), lfoDestinationNone);
    EXPECT_EQ(effectiveLfoDepthSource(9), lfoDepthSourceNone);
    EXPECT_EQ(effectiveLfoDepthSource(3), lfoDepthSourceVelocity);
}
