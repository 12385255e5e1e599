/*
 * Tests, through EngineHarness, how the instrument turns posted MIDI events into voices and
 * output. It covers where in a block an event takes effect, which malformed events are dropped,
 * how group activation changes the active groups, and how samples are chosen and voices started,
 * stolen, sustained, choked and released. Most tests post events through the harness, render some
 * samples, then inspect the instrument's queues, active groups, per-key tables or voices. The
 * DispatchTest fixture builds an eight-voice engine whose default group holds one looped sample of
 * constant level 0.25, so one note renders 0.25 and two coinciding notes render 0.5.
 */
#include "support/EngineHarness.h"

#include "engine/SharedTables.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace
{

// Counts delegate callbacks so a test can check that the instrument reports a change of active
// groups only when the set really changed.
class CountingDelegate : public VRQDelegate
{
public:
    void activeGroupsChanged() override { ++activeGroupsChanges; }
    void settingsChanged() override { ++settingsChanges; }
    int activeGroupsChanges = 0;
    int settingsChanges = 0;
};

// One group with one looped sample of constant level 0.25, full level from the first sample.
class DispatchTest : public ::testing::Test
{
protected:
    // The sample is kept so tests can edit its record (key range, loop mode, release, volume,
    // choke group) before playing notes.
    DispatchTest() { sample = &addMemorySample(engine.group(), constantSound(0.25f)); }

    // Adds a group with the given activation mode; the caller then sets the mode's own fields,
    // such as activationNote or activationController, on the returned record.
    MGroup& addGroup(const char* name, int32_t activation)
    {
        MGroup* group = engine.instrument.addGroup(name);
        group->record.activation = activation;
        return *group;
    }

    // Collects, in the instrument's voice order, the voices whose isPlaying is true; tests use it
    // to find which sample a playing voice took.
    std::vector<const MVoice*> playingVoices()
    {
        std::vector<const MVoice*> playing;
        for (const auto& voice : engine.instrument.voices)
            if (voice->isPlaying())
                playing.push_back(voice.get());
        return playing;
    }

    // Eight voices, enough that no fixture test needs stealing.
    EngineHarness engine{8};
    MSample* sample = nullptr;
};
} // namespace

// The second note is queued after the first, so although its offset is 5 it waits until sample 10,
// and both start there: sample 9 is silent and sample 10 holds 0.25 + 0.25 = 0.5.
TEST_F(DispatchTest, EventsWaitInQueueOrderForTheirOffset)
{
    engine.noteOn(60, 127, 10);
    engine.noteOn(64, 127, 5); // behind the first: starts with it
    const auto out = engine.renderLeft(20);
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_EQ(out[10], 0.5f);
}

// Offset 5000 lies past a 32-sample block and -7 lies before it; the test expects both notes to
// start together on sample 31, giving 0.5 there and silence on sample 30.
TEST_F(DispatchTest, OffsetsBeyondTheBlockOrNegativeAreHandledOnItsLastSample)
{
    engine.noteOn(60, 127, 5000);
    engine.noteOn(64, 127, -7);
    const auto out = engine.render(32, 2, 32)[0];
    EXPECT_EQ(out[30], 0.0f);
    EXPECT_EQ(out[31], 0.5f);
}

// Offset -1 asks for placement by clock time since the last block began: 5 ms at 44.1 samples per
// ms is 220.5, taken down to sample 220, where the single note's 0.25 first appears.
TEST_F(DispatchTest, EditorEventIsPlacedByTheTimeSinceTheBlockBegan)
{
    engine.render(64, 2, 64);
    engine.clock.advance(5.0); // 220.5 samples at 44100 Hz
    engine.noteOn(60, 127, -1);
    const auto out = engine.render(512, 2, 512)[0];
    EXPECT_EQ(out[219], 0.0f);
    EXPECT_EQ(out[220], 0.25f);
}

// One parameter set for the first-block test: the block size, and whether controllers are reset
// before the note is posted.
struct FirstBlockCase
{
    int blockSize;
    bool controllersResetFirst; // as a load does before the host's first block
};

// Printed by gtest to name each parameter set in test output.
std::ostream& operator<<(std::ostream& out, const FirstBlockCase& c)
{
    return out << "blocks of " << c.blockSize << (c.controllersResetFirst ? ", after a reset" : "");
}

class DispatchFirstBlock : public ::testing::TestWithParam<FirstBlockCase>
{
};

// The clock stands at 1000 ms when nothing has been rendered yet: "now" has no block to be
// counted from, and the next block is the first.
TEST_P(DispatchFirstBlock, EventsPostedBeforeTheFirstBlockGoAtItsStart)
{
    // With nothing rendered yet, a clock-placed note (offset -1) and an explicit offset 0 after a
    // controller reset must both sound on sample 0, at every block size.
    const FirstBlockCase c = GetParam();
    EngineHarness engine;
    addMemorySample(engine.group(), constantSound(0.25f));
    if (c.controllersResetFirst)
        engine.instrument.resetControllers();
    engine.noteOn(60, 127, c.controllersResetFirst ? 0 : -1);
    const auto out = engine.render(c.blockSize, 2, c.blockSize)[0];
    EXPECT_EQ(out[0], 0.25f);
}

// Three block sizes, each with and without the controller reset, six cases in all.
INSTANTIATE_TEST_SUITE_P(BlockSizes, DispatchFirstBlock,
                         ::testing::Values(FirstBlockCase{64, false}, FirstBlockCase{512, false},
                                           FirstBlockCase{2048, false}, FirstBlockCase{64, true},
                                           FirstBlockCase{512, true}, FirstBlockCase{2048, true}));

// A zero-frame block with null channel pointers must not dispatch the queued note, which stays
// queued and sounds on sample 0 of the next one-sample block.
TEST_F(DispatchTest, EmptyBlockDispatchesNothing)
{
    engine.noteOn(60);
    float* none[2] = {nullptr, nullptr};
    engine.instrument.renderBlock(none, 2, 0);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
    EXPECT_EQ(engine.renderLeft(1)[0], 0.25f);
}

// With one channel the block is zeroed and the queued note starts no voice.
TEST_F(DispatchTest, FewerThanTwoChannelsAreOnlyCleared)
{
    engine.noteOn(60);
    const auto out = engine.render(4, 1);
    EXPECT_EQ(out[0][3], 0.0f);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

// After a note has played for a block, suspending must give zeros on both channels; suspension is
// lifted again before the fixture ends.
TEST_F(DispatchTest, SuspendedInstrumentRendersSilence)
{
    engine.noteOn(60);
    engine.render(4);
    engine.instrument.setSuspended(true);
    const auto out = engine.render(4);
    EXPECT_EQ(out[0][0], 0.0f);
    EXPECT_EQ(out[1][3], 0.0f);
    engine.instrument.setSuspended(false);
}

// Raw arguments for postMidiEvent, kept as int32_t so negative and oversized values can be passed.
struct BadMidiCase
{
    int32_t status;
    int32_t data1;
    int32_t data2;
};

std::ostream& operator<<(std::ostream& out, const BadMidiCase& c)
{
    return out << "status " << c.status << " data " << c.data1 << " " << c.data2;
}

class DispatchBadMidi : public ::testing::TestWithParam<BadMidiCase>
{
};

// A rejected event must never enter pendingEvents, so nothing is heard in the next block.
TEST_P(DispatchBadMidi, IsDroppedWhenPosted)
{
    const BadMidiCase c = GetParam();
    EngineHarness engine;
    addMemorySample(engine.group(), constantSound(0.25f));
    engine.instrument.postMidiEvent(c.status, 0, c.data1, c.data2, 0);
    EXPECT_EQ(engine.instrument.pendingEvents.size(), 0);
    EXPECT_EQ(engine.renderLeft(4)[3], 0.0f);
}

// The cases cover data bytes above 127 or negative, statuses below 0x80, a status wider than a
// byte and a negative status.
INSTANTIATE_TEST_SUITE_P(OutOfRangeBytes, DispatchBadMidi,
                         ::testing::Values(BadMidiCase{0x90, 128, 100}, BadMidiCase{0x90, 60, 128},
                                           BadMidiCase{0x90, 255, 255}, BadMidiCase{0x90, -1, 100},
                                           BadMidiCase{0x90, INT_MIN, INT_MAX}, BadMidiCase{0xb0, 200, 0},
                                           BadMidiCase{0xa0, 300, 127}, BadMidiCase{0x70, 60, 100},
                                           BadMidiCase{0x00, 60, 100}, BadMidiCase{0x190, 60, 100},
                                           BadMidiCase{-0x70, 60, 100}));

// Channel 0x12 is masked to its low four bits, so the queued status becomes 0x90 | 2 = 0x92; after
// dispatch the channel-2 group is appended to the active groups.
TEST_F(DispatchTest, ChannelIsMaskedToSixteenChannels)
{
    MGroup& channelGroup = addGroup("channel 2", activationChannel);
    channelGroup.record.activationChannel = 2;
    engine.instrument.postMidiEvent(0x90, 0x12, 60, 100, 0);
    ASSERT_EQ(engine.instrument.pendingEvents.size(), 1);
    EXPECT_EQ(engine.instrument.pendingEvents[0].status, 0x92);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups.back(), &channelGroup);
}

// Posts eight status kinds times six values, with channels value % 16 and offsets from -100 (value
// 0) up to 1551 (value 127). Offsets beyond a block are taken at its last sample, so two
// 128-sample blocks must leave both queues empty.
TEST_F(DispatchTest, EveryStatusAndOffsetIsSafe)
{
    for (int status = 0x80; status <= 0xff; status += 0x10)
        for (int value : {0, 1, 63, 64, 121, 127})
            engine.instrument.postMidiEvent(status, value % 16, value, 127 - value, value * 13 - 100);
    engine.render(128);
    engine.render(128);
    EXPECT_EQ(engine.instrument.pendingEvents.size(), 0);
    EXPECT_EQ(engine.instrument.dispatchEvents.size(), 0);
}

// The default group, set to Always activation, is active before the key switch is pressed.
TEST_F(DispatchTest, KeySwitchReplacesTheActiveGroupsAndAlwaysGroupsComeBack)
{
    MGroup& first = engine.group(); // Always, before the key switch
    MGroup& keySwitch = addGroup("key switch", activationNote);
    keySwitch.record.activationNote = 24;
    MGroup& later = addGroup("later", activationAlways);
    CountingDelegate delegate;
    engine.instrument.delegate = &delegate;

    // Key 24 replaces the active groups with the key switch, followed by the Always group added
    // after it.
    engine.noteOn(24);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups, (std::vector<MGroup*>{&keySwitch, &later}));
    EXPECT_GE(delegate.activeGroupsChanges, 1);

    // Releasing the key switch keeps it and appends the earlier Always group at the end.
    engine.noteOff(24);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups, (std::vector<MGroup*>{&keySwitch, &later, &first}));

    // A second note-off for key 24 changes nothing, so the delegate count must stay the same.
    const int changes = delegate.activeGroupsChanges;
    engine.noteOff(24);
    engine.render(1);
    EXPECT_EQ(delegate.activeGroupsChanges, changes); // nothing changed, nobody told
    engine.instrument.delegate = nullptr;
}

// The default group is turned into the mod-wheel-down half (CC1 0..63), and the new group takes
// CC1 64..127.
TEST_F(DispatchTest, ControllerMovesItsGroupInForTheNextNoteNotForItself)
{
    MGroup& modGroup = addGroup("mod wheel up", activationController);
    modGroup.record.activationController = 1;
    modGroup.record.activationValueLow = 64;
    modGroup.record.activationValueHigh = 127;
    MSample& modSample = addMemorySample(modGroup, constantSound(0.5f));
    engine.group().record.activation = activationController; // mod wheel down
    engine.group().record.activationValueLow = 0;
    engine.group().record.activationValueHigh = 63;

    // A controller move alone leaves the active groups unchanged; the switch waits for the next
    // note.
    engine.controller(1, 100);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups, (std::vector<MGroup*>{&engine.group()}));

    // The note first swaps in the mod-wheel-up group, then starts its voice on that group's
    // sample.
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups, (std::vector<MGroup*>{&modGroup}));
    ASSERT_EQ(playingVoices().size(), 1u);
    EXPECT_EQ(playingVoices()[0]->getSample(), &modSample);
}

// Controller number 500 lies outside the 128-entry controller table. Even when activated by hand,
// the group is gone from the active groups after the next note.
TEST_F(DispatchTest, ControllerGroupWithANumberOutsideTheTableIsNeverActive)
{
    MGroup& broken = addGroup("broken", activationController);
    broken.record.activationController = 500;
    broken.record.activationValueLow = 0;
    broken.record.activationValueHigh = 127;
    engine.instrument.activateGroup(&broken);
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups, (std::vector<MGroup*>{&engine.group()}));
}

// The program change sets program to 5 at once, but the active groups keep their single entry
// until the next note appends the program-5 group.
TEST_F(DispatchTest, ProgramGroupFollowsTheProgramFromTheNextEvent)
{
    MGroup& programGroup = addGroup("program 5", activationProgram);
    programGroup.record.activationProgram = 5;
    engine.instrument.postMidiEvent(0xc0, 0, 5, 0, 0);
    engine.render(1);
    EXPECT_EQ(engine.instrument.program, 5);
    EXPECT_EQ(engine.instrument.activeGroups.size(), 1u);
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups.back(), &programGroup);
}

// The default group is disabled and the manual group holds no samples, so the note leaves only the
// manual group active and starts no voice.
TEST_F(DispatchTest, DisabledAndManualGroups)
{
    MGroup& manual = addGroup("manual", activationManual);
    engine.group().record.disabled = 1;
    engine.instrument.activateGroup(&manual);
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.instrument.activeGroups, (std::vector<MGroup*>{&manual}));
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

// Only the round-robin group can play. Its three samples are taken in the order 1, 2, 0, 1,
// because a new group's first note already takes index 1.
TEST_F(DispatchTest, RoundRobinPlaysOneTwoZeroFromANewGroup)
{
    MGroup& group = addGroup("round robin", activationAlways);
    group.record.selection = selectionRoundRobin;
    engine.group().record.disabled = 1;
    std::vector<MSample*> samples;
    for (int i = 0; i < 3; ++i)
        samples.push_back(&addMemorySample(group, constantSound(0.1f)));

    std::vector<MSample*> played;
    for (int i = 0; i < 4; ++i)
    {
        engine.noteOn(60);
        engine.render(1);
        // Each note lands on the next free voice, so voice i holds the ith note.
        played.push_back(engine.voice(static_cast<size_t>(i)).getSample());
    }
    EXPECT_EQ(played, (std::vector<MSample*>{samples[1], samples[2], samples[0], samples[1]}));
}

// With three samples in the default group, stack selection starts one voice per sample that covers
// the key: 3 after one note, 6 after two.
TEST_F(DispatchTest, StackStartsAVoicePerSampleOfTheCell)
{
    addMemorySample(engine.group(), constantSound(0.25f));
    addMemorySample(engine.group(), constantSound(0.25f));
    engine.group().record.selection = selectionStack;
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.playingVoiceCount(), 3);
    engine.noteOn(62);
    engine.render(1);
    EXPECT_EQ(engine.playingVoiceCount(), 6);
}

// After the key range is edited to 40..50, the group's lookup is rebuilt so that note 60 meets the
// new range and finds no cell.
TEST_F(DispatchTest, NoteOutsideEveryCellStartsNothing)
{
    sample->record.keyLow = 40;
    sample->record.keyHigh = 50;
    engine.group().rebuildLookup();
    engine.noteOn(60);
    engine.render(1);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

// With zero voices, both the note-on and the note-off are dropped and the block stays silent.
TEST(DispatchVoices, NoVoicesMeansNotesAreDropped)
{
    EngineHarness engine(0);
    addMemorySample(engine.group(), constantSound(0.25f));
    engine.noteOn(60);
    engine.noteOff(60, 1);
    EXPECT_EQ(engine.renderLeft(8)[7], 0.0f);
}

// The renderer walks the voices only while the instrument counts one playing: a start or a stop
// the count missed would leave a voice unheard, or have it walk silent voices at rest.
TEST(DispatchVoices, TheCountOfPlayingVoicesFollowsEveryStartAndStop)
{
    // Three voices and a 20 ms release, so stolen and released voices take a short while to fall
    // silent.
    EngineHarness engine(3);
    MSample& s = addMemorySample(engine.group(), constantSound(0.25f, 20000));
    s.record.release = 20.0f;
    s.updateDerived();
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"five notes on three voices, two of them stolen",
         [&]
         {
             for (int k = 60; k < 65; ++k)
                 engine.noteOn(k);
         }},
        {"sustain down, notes off",
         [&]
         {
             engine.controller(64, 127);
             for (int k = 60; k < 65; ++k)
                 engine.noteOff(k);
         }},
        {"sustain up", [&] { engine.controller(64, 0); }},
        {"notes again",
         [&]
         {
             for (int k = 60; k < 63; ++k)
                 engine.noteOn(k);
         }},
        {"all sound off", [&] { engine.controller(120, 0); }},
        {"notes, then all notes off",
         [&]
         {
             engine.noteOn(70);
             engine.noteOn(71);
             engine.controller(123, 0, 10);
         }},
        {"notes that end with their sound", [&] { engine.noteOn(72); }},
        {"voices rebuilt while notes play",
         [&]
         {
             engine.noteOn(73);
             engine.render(64);
             engine.instrument.buildVoices();
         }},
        {"notes stopped at once",
         [&]
         {
             engine.noteOn(74);
             engine.render(64);
             engine.instrument.stopAllVoices();
         }},
        {"a note, then a reset of the controllers",
         [&]
         {
             engine.noteOn(75);
             engine.controller(121, 0, 5);
         }},
    };
    // After each step, eight 2500-sample blocks (20000 samples) run, and the instrument's own
    // playing count must match the voices found playing after every block.
    for (const auto& [what, step] : steps)
    {
        step();
        for (int block = 0; block < 8; ++block)
        {
            engine.render(2500);
            // ASSERT stops at the first mismatch; the message names the step and block.
            ASSERT_EQ(engine.instrument.playingVoiceCount, engine.playingVoiceCount())
                << what << ", block " << block;
        }
    }
}

class DispatchSteal : public ::testing::Test
{
protected:
    // Two voices with a 1000 ms release, so a stolen voice fades noticeably. The notes are 1 ms of
    // wall clock and 10 rendered samples apart, which makes voice 0, holding note 60, the oldest.
    DispatchSteal()
    {
        MSample& s = addMemorySample(engine.group(), constantSound(0.25f));
        s.record.release = 1000.0f;
        s.updateDerived();
        for (int key : {60, 62})
        {
            engine.noteOn(key);
            engine.render(10);
            engine.clock.advance(1.0);
        }
    }

    EngineHarness engine{2};
};

// The third note steals voice 0: it starts releasing and holds note 64 as pending on channel 1.
TEST_F(DispatchSteal, ThirdNoteStealsTheOldestVoiceAndSoundsAfterItsFade)
{
    engine.noteOn(64);
    engine.render(1);
    MVoice& oldest = engine.voice(0);
    EXPECT_TRUE(oldest.isReleasing());
    EXPECT_TRUE(oldest.hasPendingNote(64, 1));

    // fade starts at 1 to count the block already rendered; the cap of 1000 keeps the loop finite
    // if the pending note never starts.
    int fade = 1;
    while (oldest.getNote() != 64 && fade < 1000)
    {
        engine.render(1);
        ++fade;
    }
    // The stolen voice hands over after a fade of 40 to 50 samples, far shorter than its 1000 ms
    // release, and the other voice keeps note 62.
    EXPECT_GE(fade, 40);
    EXPECT_LE(fade, 50);
    EXPECT_TRUE(oldest.isPlaying());
    EXPECT_EQ(engine.voice(1).getNote(), 62);
}

// A note-off for 64 in the same block cancels the pending note, and voice 0 must never take note
// 64 in the following 100 samples.
TEST_F(DispatchSteal, NoteOffForTheWaitingNoteCancelsIt)
{
    engine.noteOn(64);
    engine.noteOff(64, 5);
    engine.render(20);
    EXPECT_FALSE(engine.voice(0).hasPendingNote(64, 1));
    for (int i = 0; i < 100; ++i)
    {
        engine.render(1);
        ASSERT_NE(engine.voice(0).getNote(), 64);
    }
}

// In legato mode the second key reuses the sounding voice. Its increment becomes the ratio for 64
// - 60 = 4 semitones, and the voice now answers key 64 rather than key 60.
TEST_F(DispatchTest, LegatoHandsTheSecondKeyToTheSoundingVoice)
{
    engine.instrument.record.voiceMode = voiceModeLegato;
    engine.noteOn(60);
    engine.render(10);
    engine.noteOn(64);
    engine.render(1);
    EXPECT_EQ(engine.playingVoiceCount(), 1);
    EXPECT_EQ(engine.voice(0).getNote(), 64);
    EXPECT_EQ(engine.voice(0).increment, static_cast<double>(ratioForSemitones(4.0f)));

    engine.noteOff(60); // the first key no longer owns the voice
    engine.render(1);
    EXPECT_FALSE(engine.voice(0).isReleasing());
    engine.noteOff(64);
    engine.render(1);
    EXPECT_TRUE(engine.voice(0).isReleasing());
}

// Gliding from 60 to 72 takes the increment from 1.0 to 2.0. 2205 samples is 50 ms of the 100 ms
// glide, and 1.5 there means the increment moves linearly; a further 2210 samples passes 4410 and
// lands exactly on 2.0.
TEST_F(DispatchTest, LegatoHandOverGlidesWhenGlideTimeIsSet)
{
    engine.instrument.record.voiceMode = voiceModeLegato;
    engine.instrument.record.glideTime = 100.0f;
    engine.noteOn(60);
    engine.render(10);
    engine.noteOn(72);
    engine.render(2205);
    EXPECT_NEAR(engine.voice(0).increment, 1.5, 1e-3);
    engine.render(2210);
    EXPECT_EQ(engine.voice(0).increment, 2.0);
}

// Mono mode releases the sounding voice and starts the new key on a free voice; voice 0 must be
// silent within 60 more samples.
TEST_F(DispatchTest, MonoFadesTheSoundingVoiceAndStartsAFreeOne)
{
    engine.instrument.record.voiceMode = voiceModeMono;
    engine.noteOn(60);
    engine.render(10);
    engine.noteOn(64);
    engine.render(1);
    EXPECT_TRUE(engine.voice(0).isReleasing());
    EXPECT_TRUE(engine.voice(1).isPlaying());
    EXPECT_EQ(engine.voice(1).getNote(), 64);
    engine.render(60);
    EXPECT_FALSE(engine.voice(0).isPlaying());
}

class DispatchSustain : public ::testing::TestWithParam<int>
{
};

// Pedal values 64 and 127 both hold: the note-off at offset 5 marks the voice as sustained rather
// than releasing, and lifting to 63 releases it.
TEST_P(DispatchSustain, PedalAtOrAbove64HoldsNoteOffsUntilItIsLifted)
{
    EngineHarness engine;
    addMemorySample(engine.group(), constantSound(0.25f));
    engine.noteOn(60);
    engine.controller(64, GetParam());
    engine.noteOff(60, 5);
    engine.render(10);
    EXPECT_FALSE(engine.voice(0).isReleasing());
    EXPECT_TRUE(engine.voice(0).isSustained());

    engine.controller(64, 63);
    engine.render(1);
    EXPECT_TRUE(engine.voice(0).isReleasing());
}

INSTANTIATE_TEST_SUITE_P(PedalDown, DispatchSustain, ::testing::Values(64, 127));

// Two voices on key 60 and one on 62: a single note-off for 60 must release both voices of that
// key and leave key 62 sounding.
TEST_F(DispatchTest, NoteOffReleasesEveryVoiceOfTheNote)
{
    engine.noteOn(60);
    engine.noteOn(60);
    engine.noteOn(62);
    engine.noteOff(60, 5);
    engine.render(10);
    EXPECT_TRUE(engine.voice(0).isReleasing());
    EXPECT_TRUE(engine.voice(1).isReleasing());
    EXPECT_FALSE(engine.voice(2).isReleasing());
}

// A one-shot ignores its note-off; the 2000 further samples must run past the end of the sound,
// where the voice has stopped.
TEST_F(DispatchTest, OneShotKeepsPlayingAfterItsNoteOff)
{
    sample->record.loopMode = loopModeOneShot;
    engine.noteOn(60);
    engine.noteOff(60, 5);
    engine.render(10);
    EXPECT_FALSE(engine.voice(0).isReleasing());
    engine.render(2000);
    EXPECT_FALSE(engine.voice(0).isPlaying()); // stopped at its end
}

// The group answers channel 3 only, so a note-off on channel 4 leaves the voice playing, while the
// channel-3 note-off releases it.
TEST_F(DispatchTest, ChannelGroupVoicesAnswerOnlyTheirChannel)
{
    engine.group().record.activation = activationChannel;
    engine.group().record.activationChannel = 3;
    engine.noteOn(60, 127, 0, 3);
    engine.noteOff(60, 1, 4);
    engine.render(4);
    EXPECT_EQ(engine.voice(0).getChannelTag(), 4);
    EXPECT_FALSE(engine.voice(0).isReleasing());
    engine.noteOff(60, 0, 3);
    engine.render(1);
    EXPECT_TRUE(engine.voice(0).isReleasing());
}

// Voice order is the rendered order of the notes: with the wall clock standing still (an offline
// render), the note started first is still the oldest.
TEST(DispatchVoices, StealingTakesTheVoiceStartedFirstInRenderedTime)
{
    // The wall clock never moves, so only rendered time can order the voices. Key 62 started at
    // sample 10 and key 64 at sample 30, so the note at sample 40 must steal key 62's voice, voice
    // 1.
    EngineHarness engine(2);
    MSample& s = addMemorySample(engine.group(), constantSound(0.25f));
    s.record.release = 0.0f;
    s.updateDerived();
    engine.noteOn(60, 127, 0);
    engine.noteOn(62, 127, 10);
    engine.noteOff(60, 20);     // its voice, the first, ends at once
    engine.noteOn(64, 127, 30); // takes the first voice again
    engine.noteOn(65, 127, 40); // must steal the voice of 62, the older one
    engine.render(41);
    EXPECT_EQ(engine.voice(0).getNote(), 64);
    EXPECT_EQ(engine.voice(1).getNote(), 65) << "the stolen voice, silenced at once by its release of 0";
}

// Both notes use the one sample in choke group 7, so the second note releases the first voice and
// leaves its own voice sounding.
TEST_F(DispatchTest, ChokeGroupFadesVoicesOfTheSameChoke)
{
    sample->record.chokeGroup = 7;
    engine.noteOn(60);
    engine.render(10);
    engine.noteOn(62);
    engine.render(1);
    EXPECT_TRUE(engine.voice(0).isReleasing());
    EXPECT_FALSE(engine.voice(1).isReleasing());
}

class DispatchReleaseTrigger : public DispatchTest
{
protected:
    // An Always group that plays its own sample on note-off, with a 1000 ms fade of release
    // velocity over the time the key was held.
    DispatchReleaseTrigger()
    {
        MGroup& group = addGroup("release", activationAlways);
        group.record.releaseTrigger = 1;
        group.record.releaseTriggerFade = 1000.0f;
        releaseSample = &addMemorySample(group, constantSound(0.25f));
    }

    // Holds key 60 for the given rendered time while the wall clock moves by wallMs, lets it go,
    // and returns the voice of the release sample.
    const MVoice* holdAndRelease(double heldMs, double wallMs)
    {
        // Velocity 100 here, and heldMs * 44.1 turns milliseconds into samples: 250 ms gives 11025
        // samples.
        engine.noteOn(60, 100);
        engine.render(static_cast<int>(heldMs * 44.1));
        engine.clock.advance(wallMs);
        engine.noteOff(60);
        engine.render(1);
        for (const MVoice* voice : playingVoices())
            if (voice->getSample() == releaseSample)
                return voice;
        // Null when no playing voice uses the release sample.
        return nullptr;
    }

    // The expected gain maps the velocity through the normal curve onto -48..0 dB, then into a
    // linear gain.
    static float gainForVelocity(int velocity)
    {
        return gainForDb(-48.0f + velocityCurveValue(velocityCurveNormal, velocity) * 48.0f);
    }

    MSample* releaseSample = nullptr;
};

struct HeldCase
{
    const char* what;
    double renderedMs;
    double wallMs;
    int velocity;
};

// The time a key was held is the rendered time between its note-on and note-off, so that an
// offline render plays as live playback does, whatever the wall clock did meanwhile.
TEST_F(DispatchReleaseTrigger, VelocityFadesWithTheRenderedTimeTheKeyWasHeld)
{
    // Velocity 100 held 250 ms of a 1000 ms fade gives 100 * (1 - 250/1000) = 75. A hold of 1000
    // ms or more gives 0, whatever the wall clock did.
    const HeldCase cases[] = {
        {"a quarter of the fade, live", 250.0, 250.0, 75},
        {"longer than the fade, live", 1500.0, 1500.0, 0},
        {"one second rendered offline in 26 ms", 1000.0, 26.0, 0},
        {"a quarter of the fade, rendered offline at once", 250.0, 0.0, 75},
        {"a quarter of the fade, with the host stalled for seconds", 250.0, 3000.0, 75},
    };
    for (const HeldCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const MVoice* voice = holdAndRelease(c.renderedMs, c.wallMs);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->velocityGain, gainForVelocity(c.velocity));
        EXPECT_FALSE(voice->isReleasing()); // its own note-off is not for it
        // All sound off and a short render clear the voices before the next case.
        engine.controller(120, 0);
        engine.render(100);
    }
}

// A note-off while the pedal is down plays no release sample, and lifting the pedal afterwards
// must not start one either.
TEST_F(DispatchReleaseTrigger, PedalDownPlaysNoReleaseSample)
{
    engine.controller(64, 127);
    EXPECT_EQ(holdAndRelease(10.0, 10.0), nullptr);
    engine.controller(64, 0);
    engine.render(1);
    for (const MVoice* voice : playingVoices())
        EXPECT_NE(voice->getSample(), releaseSample);
}

// Although the release is 2000 ms, all notes off fades every voice quickly: all three still play
// after 40 samples and none after 50.
TEST_F(DispatchTest, AllNotesOffFadesEveryVoiceWithinAbout45Samples)
{
    sample->record.release = 2000.0f;
    sample->updateDerived();
    for (int key : {48, 60, 72})
        engine.noteOn(key);
    engine.render(100);
    engine.controller(123, 0);
    engine.render(40);
    EXPECT_EQ(engine.playingVoiceCount(), 3);
    engine.render(10);
    EXPECT_EQ(engine.playingVoiceCount(), 0);
}

struct OutputCase
{
    int32_t output;
    int numChannels;
    int expectedLeft;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c)
{
    return out << "output " << c.output << " of " << c.numChannels << " channels";
}

class DispatchOutputPair : public ::testing::TestWithParam<OutputCase>
{
};

// Output n is expected on channels 2n and 2n+1 when that pair fits the channel count, and on
// channels 0 and 1 otherwise; every other channel stays silent.
TEST_P(DispatchOutputPair, VoicePlaysIntoItsGroupsPairOrTheFirst)
{
    const OutputCase c = GetParam();
    EngineHarness engine;
    addMemorySample(engine.group(), constantSound(0.25f));
    engine.group().record.output = c.output;
    engine.noteOn(60);
    const auto out = engine.render(1, c.numChannels);
    for (int channel = 0; channel < c.numChannels; ++channel)
    {
        const bool expected = channel == c.expectedLeft || channel == c.expectedLeft + 1;
        EXPECT_EQ(out[static_cast<size_t>(channel)][0], expected ? 0.25f : 0.0f) << "channel " << channel;
    }
}

// Output 3 of 4 channels, 1 of 3 channels, -1 and INT_MAX all fall back to channels 0 and 1; 15 of
// 32 channels reaches channels 30 and 31.
INSTANTIATE_TEST_SUITE_P(Pairs, DispatchOutputPair,
                         ::testing::Values(OutputCase{1, 4, 2}, OutputCase{3, 4, 0}, OutputCase{15, 32, 30},
                                           OutputCase{-1, 4, 0}, OutputCase{INT_MAX, 32, 0},
                                           OutputCase{1, 3, 0}));

TEST_F(DispatchTest, OutputIsClippedToPlusMinusOne)
{
    // +24 dB is about x15.85, so 0.25 becomes about 3.96, which the output clips to 1.0.
    sample->record.volume = 24.0f; // 0.25 x 15.8
    sample->updateDerived();
    engine.noteOn(60);
    EXPECT_EQ(engine.renderLeft(1)[0], 1.0f);
}

struct BrokenSoundCase
{
    const char* what;
    float volumeDb;
    float attackMs;
    float frameValue;
};

std::ostream& operator<<(std::ostream& out, const BrokenSoundCase& c)
{
    return out << c.what;
}

class DispatchNonFinite : public ::testing::TestWithParam<BrokenSoundCase>
{
};

// However a voice comes to produce values that are not numbers (settings that bypassed the
// reader's checks, a float sound holding them), the host gets silence or full scale, and the
// reverb, which would keep them in its delay lines for good, never sees them.
TEST_P(DispatchNonFinite, NothingThatIsNotANumberReachesTheOutputsOrTheReverb)
{
    // The reverb is turned up so any non-finite value reaching it would persist into the
    // five-second tail.
    const BrokenSoundCase c = GetParam();
    EngineHarness engine;
    engine.instrument.record.reverbLevel = 0.5f;
    MSample& s = addMemorySample(engine.group(), constantSound(c.frameValue));
    s.record.volume = c.volumeDb;
    s.record.attack = c.attackMs;
    s.updateDerived();

    engine.noteOn(60);
    // 4410 samples of playing, then five seconds of tail after all voices are stopped.
    const auto playing = engine.render(4410);
    engine.instrument.stopAllVoices();
    const auto tail = engine.render(5 * 44100);
    for (const auto* out : {&playing, &tail})
        for (const auto& channel : *out)
            for (const float v : channel)
                ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
    // The last tail sample must be near zero, showing the reverb still decays.
    EXPECT_LT(std::abs(tail[0].back()), 1e-4f) << "the reverb's tail dies away";
}

INSTANTIATE_TEST_SUITE_P(Sounds, DispatchNonFinite,
                         ::testing::Values(BrokenSoundCase{"volume 1000 dB", 1000.0f, 0.0f, 0.25f},
                                           BrokenSoundCase{"attack not a number", 0.0f,
                                                           std::numeric_limits<float>::quiet_NaN(), 0.25f},
                                           BrokenSoundCase{"frames not a number", 0.0f, 0.0f,
                                                           std::numeric_limits<float>::quiet_NaN()},
                                           BrokenSoundCase{"infinite frames", 0.0f, 0.0f,
                                                           std::numeric_limits<float>::infinity()}));

// Each per-key and per-controller table has 128 entries and starts at velocity 127, time 0 and
// controller value 0.
TEST_F(DispatchTest, PerKeyAndControllerTablesKeepTheirSizesAndInitialValues)
{
    const MInstrument& instrument = engine.instrument;
    EXPECT_EQ(instrument.noteVelocity.size(), 128u);
    EXPECT_EQ(instrument.noteOnTime.size(), 128u);
    EXPECT_EQ(instrument.controllerValue.size(), 128u);
    for (size_t i = 0; i < 128; ++i)
    {
        EXPECT_EQ(instrument.noteVelocity[i], 127);
        EXPECT_EQ(instrument.noteOnTime[i], 0.0);
        EXPECT_EQ(instrument.controllerValue[i], 0);
    }
    // 441 samples is 10 ms at 44.1 samples per ms, so key 127's note-on time reads 10.0 rendered
    // milliseconds.
    engine.render(441);
    engine.noteOn(127, 1);
    engine.controller(127, 99);
    engine.render(1);
    EXPECT_EQ(instrument.noteVelocity[127], 1);
    EXPECT_EQ(instrument.noteOnTime[127], 10.0) << "rendered time in ms";
    EXPECT_EQ(instrument.controllerValue[127], 99);
}
