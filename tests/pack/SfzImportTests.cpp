// The SFZ importer: what each region becomes, how regions are put into groups so that the group
// rules give the SFZ behaviour, chokes, notes about what has no counterpart, and refusals that
// name the file and line.

#include "PackTestSupport.h"

#include "sfz/SfzImporter.h"
#include "sfz/SfzRegions.h"
#include "support/FileBuilders.h"
#include "support/TempFolder.h"
#include "tools/pack/VrqContents.h"
#include "tools/pack/WavWriter.h"

#include "engine/EngineConfig.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/SharedTables.h"
#include "files/InstrumentFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

namespace
{
// Gathers what sfz::importSfz returns through its out-parameters: success, the instrument, notes
// and error text. ok stays false until the import sets it.
struct Imported
{
    bool ok = false;
    pack::InstrumentDescription instrument;
    std::vector<std::string> notes;
    std::string error;
};

class SfzImport : public ::testing::Test
{
protected:
    // a.wav is 400 frames at level 0.5. looped.wav is 400 frames at 0.1, then 0.2 from frame 100
    // through 199, then 0.3. Its loop is stored in the file as 100 to 199.
    SfzImport()
    {
        EXPECT_TRUE(packtest::writeLevelWav(folder.path("samples/a.wav"), 0.5, 400));
        EXPECT_TRUE(
            packtest::writeLoopedWav(folder.path("samples/looped.wav"), 0.1, 0.2, 0.3, 400, 100, 199));
    }

    // Overwrites main.sfz with the text each time and imports it with true as the second argument.
    // With true, audioEmbedded is set. Relative sample paths are resolved against main.sfz's
    // folder.
    Imported import(const std::string& text)
    {
        EXPECT_TRUE(packtest::writeText(folder.path("main.sfz"), text));
        Imported result;
        result.ok =
            sfz::importSfz(folder.path("main.sfz"), true, result.instrument, result.notes, result.error);
        return result;
    }

    // The record of an instrument of one region. A region may become a sample for each slice of
    // its velocities, which differ only in their velocities and levels: the record is that of the
    // slice with the highest velocities, which plays at the region's level, over all of them.
    SampleRecord onlySample(const std::string& region)
    {
        // default_path=samples/ lets each region name just a.wav or looped.wav.
        const Imported result = import("<control> default_path=samples/\n<region> " + region + "\n");
        EXPECT_TRUE(result.ok) << result.error;
        // On failure, a zeroed record is returned after reporting, so the caller's checks fail
        // instead of indexing an empty list.
        if (!result.ok || result.instrument.groups.size() != 1 || result.instrument.groups[0].samples.empty())
        {
            ADD_FAILURE() << "no sample from " << region;
            return {};
        }
        const std::vector<pack::SampleEntry>& slices = result.instrument.groups[0].samples;
        // The last slice has the highest velocities and the region's own level. Its range is
        // widened down to the first slice's low velocity.
        SampleRecord merged = slices.back().record;
        merged.velocityLow = slices.front().record.velocityLow;
        for (size_t i = 0; i < slices.size(); ++i)
        {
            SampleRecord slice = slices[i].record;
            // Slices must tile the velocities with no gap: each starts one above the previous
            // slice's high velocity.
            EXPECT_EQ(slice.velocityLow, i == 0 ? merged.velocityLow : slices[i - 1].record.velocityHigh + 1);
            slice.velocityLow = merged.velocityLow;
            slice.velocityHigh = merged.velocityHigh;
            slice.volume = merged.volume;
            // Velocity and volume are set equal, then the records are compared byte for byte, so
            // any other difference between slices fails.
            EXPECT_EQ(std::memcmp(&slice, &merged, sizeof slice), 0) << "slices differ in more than velocity";
        }
        return merged;
    }

    TempFolder folder;
};

// True when any note contains text as a substring, so a test can match part of a note, such as its
// region count.
bool hasNote(const std::vector<std::string>& notes, const std::string& text)
{
    return std::any_of(notes.begin(), notes.end(),
                       [&](const std::string& note) { return note.find(text) != std::string::npos; });
}
} // namespace

TEST_F(SfzImport, ARegionBecomesASampleWithItsSettings)
{
    using Check = std::function<void(const SampleRecord&)>;
    struct Case
    {
        const char* region;
        Check check;
    };
    // 20·log10(0.5) ≈ -6.02 dB. This is the level that amplitude=50 and ampeg_sustain=50 (percent)
    // both map to.
    const float halfDb = static_cast<float>(20.0 * std::log10(0.5));
    const Case cases[] = {
        {"sample=a.wav",
         [](const SampleRecord& r)
         {
             // Defaults: root key 60, all keys, and velocities 1 to 127, not 0. End is the last
             // frame of the 400-frame file, 399. No release, and a sustain of 0 dB.
             EXPECT_EQ(r.rootKey, 60);
             EXPECT_EQ(r.keyLow, 0);
             EXPECT_EQ(r.keyHigh, 127);
             EXPECT_EQ(r.velocityLow, 1);
             EXPECT_EQ(r.velocityHigh, 127);
             EXPECT_EQ(r.loopMode, loopModeNone);
             EXPECT_EQ(r.end, 399u);
             EXPECT_EQ(r.release, 0.0f);
             EXPECT_EQ(r.sustain, 0.0f);
             EXPECT_EQ(r.ignoreVelocity, 0);
         }},
        {"sample=a.wav lokey=c4 hikey=64 pitch_keycenter=62 lovel=20 hivel=90",
         [](const SampleRecord& r)
         {
             // Note names here put c4 at key 60, so c5 below is 72.
             EXPECT_EQ(r.keyLow, 60);
             EXPECT_EQ(r.keyHigh, 64);
             EXPECT_EQ(r.rootKey, 62);
             EXPECT_EQ(r.velocityLow, 20);
             EXPECT_EQ(r.velocityHigh, 90);
         }},
        {"sample=a.wav key=c5",
         [](const SampleRecord& r)
         {
             EXPECT_EQ(r.keyLow, 72);
             EXPECT_EQ(r.keyHigh, 72);
             EXPECT_EQ(r.rootKey, 72);
         }},
        {"sample=a.wav transpose=12 tune=-30",
         [](const SampleRecord& r)
         {
             // transpose=12 moves the root key down: 60 - 12 = 48.
             EXPECT_EQ(r.rootKey, 48) << "transposing up an octave plays the key of an octave lower";
             EXPECT_EQ(r.fineTune, -30.0f);
             EXPECT_EQ(r.fixedPitch, 0);
         }},
        {"sample=a.wav pitch_keytrack=0 transpose=2 tune=10",
         [](const SampleRecord& r)
         {
             // With the pitch fixed, transpose=2 becomes 200 cents and is added to tune=10, giving
             // 210.
             EXPECT_EQ(r.fixedPitch, 1);
             EXPECT_EQ(r.fineTune, 210.0f) << "with a fixed pitch only the tuning can transpose";
         }},
        // Other players pan with equal power: at -50 the left side is 2.32 dB above the centre's
        // level, the right 5.33 dB below it. The pan gives that balance, the volume that level.
        {"sample=a.wav volume=-6 pan=-50",
         [](const SampleRecord& r)
         {
             // The volume is -6 + 2.32 = -3.68 dB. The check reads 1 + pan as the right side's
             // gain against the left: -2.32 - 5.33 = -7.65 dB, so pan ≈ -0.585.
             EXPECT_NEAR(r.volume, -6.0f + 2.32f, 0.01f);
             EXPECT_NEAR(20.0 * std::log10(1.0 + r.pan), -2.32 - 5.33, 0.01);
         }},
        {"sample=a.wav amplitude=50", [&](const SampleRecord& r) { EXPECT_NEAR(r.volume, halfDb, 1e-4); }},
        {"sample=a.wav ampeg_attack=0.5 ampeg_decay=1 ampeg_sustain=50 ampeg_release=0.25",
         [&](const SampleRecord& r)
         {
             // Envelope times are given in seconds and stored in milliseconds: 0.5 s becomes 500.
             EXPECT_EQ(r.attack, 500.0f);
             EXPECT_EQ(r.decay, 1000.0f);
             EXPECT_NEAR(r.sustain, halfDb, 1e-4);
             EXPECT_EQ(r.release, 250.0f);
         }},
        {"sample=a.wav ampeg_sustain=0",
         [](const SampleRecord& r)
         {
             // A sustain of 0 percent becomes -144 dB or lower. The zero decay becomes a small
             // positive time under 0.1 ms.
             EXPECT_LE(r.sustain, -144.0f);
             EXPECT_GT(r.decay, 0.0f) << "a decay of 0 falls to the sustain level at once, not never";
             EXPECT_LT(r.decay, 0.1f);
         }},
        {"sample=a.wav offset=10 end=300",
         [](const SampleRecord& r)
         {
             // offset and end map to start and end. With no loop, the loop end follows end.
             EXPECT_EQ(r.start, 10u);
             EXPECT_EQ(r.end, 300u);
             EXPECT_EQ(r.loopEnd, 300u);
         }},
        {"sample=a.wav loop_mode=loop_continuous loop_start=50 loop_end=149",
         [](const SampleRecord& r)
         {
             // SFZ's inclusive loop_end of 149 becomes the exclusive 150.
             EXPECT_EQ(r.loopMode, loopModeLoop);
             EXPECT_EQ(r.loopStart, 50u);
             EXPECT_EQ(r.loopEnd, 150u) << "SFZ's loop end is the loop's last frame";
         }},
        {"sample=a.wav loop_mode=loop_sustain offset=20",
         [](const SampleRecord& r)
         {
             // loop_sustain is stored as a plain loop. Without loop points, the loop runs from the
             // offset, 20, to the end, 399.
             EXPECT_EQ(r.loopMode, loopModeLoop);
             EXPECT_EQ(r.loopStart, 20u) << "a loop with no points of its own is the whole sound";
             EXPECT_EQ(r.loopEnd, 399u);
         }},
        {"sample=a.wav loop_mode=one_shot",
         [](const SampleRecord& r) { EXPECT_EQ(r.loopMode, loopModeOneShot); }},
        {"sample=looped.wav",
         [](const SampleRecord& r)
         {
             // The file's loop of 100 to 199 becomes 100 to 200 in the same exclusive form.
             EXPECT_EQ(r.loopMode, loopModeLoop) << "the WAV file's loop plays when the region names none";
             EXPECT_EQ(r.loopStart, 100u);
             EXPECT_EQ(r.loopEnd, 200u);
         }},
        {"sample=looped.wav loop_mode=no_loop",
         [](const SampleRecord& r) { EXPECT_EQ(r.loopMode, loopModeNone); }},
        {"sample=a.wav amp_veltrack=0", [](const SampleRecord& r) { EXPECT_EQ(r.ignoreVelocity, 1); }},
        {"sample=a.wav end=5000 offset=4000",
         [](const SampleRecord& r)
         {
             // Both positions are clamped to the last frame, 399, rather than refused.
             EXPECT_EQ(r.end, 399u) << "positions beyond the sound stop at its end";
             EXPECT_EQ(r.start, 399u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.region);
        c.check(onlySample(c.region));
    }
}

TEST_F(SfzImport, RootKeysComeFromTheWavFileWhenAskedAndKeysMoveWithNoteOffsets)
{
    pack::WavAudio rooted = {};
    // 100 silent frames whose file carries root key 57.
    rooted.samples.assign(100, 0);
    rooted.rootKey = 57;
    ASSERT_TRUE(pack::writeWav(folder.path("samples/rooted.wav"), rooted));
    EXPECT_EQ(onlySample("sample=rooted.wav pitch_keycenter=sample").rootKey, 57);
    EXPECT_EQ(onlySample("sample=rooted.wav").rootKey, 60) << "SFZ's key centre is 60 unless asked";

    // note_offset=2 plus octave_offset=1 (12 keys) moves key 60 to 74.
    const Imported shifted =
        import("<control> note_offset=2 octave_offset=1\n<region> sample=samples/a.wav key=60\n");
    ASSERT_TRUE(shifted.ok) << shifted.error;
    EXPECT_EQ(shifted.instrument.groups.at(0).samples.at(0).record.keyLow, 74);
}

TEST_F(SfzImport, SamplesAreFoundWithEitherSeparatorAndAnyCase)
{
    // Backslashes, other letter case and "./" parts must all resolve to the files as they are
    // actually named on disk.
    const Imported result =
        import("<region> sample=SAMPLES\\A.wav\n<region> sample=./Samples/./looped.WAV\n");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.instrument.groups.at(0).samples.size(), 2u);
    EXPECT_EQ(result.instrument.groups[0].samples[0].wavPath, folder.path("samples/a.wav"));
    EXPECT_EQ(result.instrument.groups[0].samples[1].wavPath, folder.path("samples/looped.wav"));
}

// Layers, round robins, random choices, key switches and release triggers: the groups and their
// order, which the player's group rules depend on.
TEST_F(SfzImport, RegionsGoIntoGroupsWhoseRulesGiveTheirBehaviour)
{
    // Ten extra 100-frame files, so every group's samples can be told apart by their file stems.
    for (const char* name : {"r1", "r2", "r3", "x1", "x2", "sw1", "sw2", "rel", "rnd1", "rnd2"})
        ASSERT_TRUE(packtest::writeLevelWav(folder.path(std::string("samples/") + name + ".wav"), 0.1, 100));
    // sw_default=25 puts key 25 in effect at load. rt_decay=6 is 6 dB per second. The two round
    // robins, on key 62 and on keys 60 to 64, overlap.
    const Imported result = import(R"(<control> default_path=samples/
<global> sw_default=25
<group> lokey=48 hikey=59
<region> sample=a.wav hivel=63
<region> sample=looped.wav lovel=64
<group> key=62 seq_length=3
<region> sample=r2.wav seq_position=2
<region> sample=r1.wav seq_position=1
<region> sample=r3.wav seq_position=3
<group> lokey=60 hikey=64 seq_length=2
<region> sample=x1.wav seq_position=1
<region> sample=x2.wav seq_position=2
<group> sw_lokey=24 sw_hikey=25 key=70
<region> sample=sw1.wav sw_last=24 sw_label=Legato
<region> sample=sw2.wav sw_last=25 sw_label=Staccato
<group> key=72 trigger=release rt_decay=6
<region> sample=rel.wav
<group> key=74
<region> sample=rnd1.wav lorand=0 hirand=0.5
<region> sample=rnd2.wav lorand=0.5 hirand=1
)");
    ASSERT_TRUE(result.ok) << result.error;
    const auto& groups = result.instrument.groups;
    struct Expected
    {
        const char* name;
        int32_t activation;
        int32_t activationNote;
        int32_t selection;
        int32_t releaseTrigger;
        std::vector<std::string> samples;
    };
    const Expected expected[] = {
        // The key switch in effect at load first: only the first group is active then.
        {"Staccato", activationNote, 25, selectionStack, 0, {"sw2"}},
        {"Legato", activationNote, 24, selectionStack, 0, {"sw1"}},
        // Then the groups that always play, so that a key switch, which empties the active
        // groups, is followed by them within the same note.
        {"Sounds", activationAlways, 0, selectionStack, 0, {"a", "looped"}},
        // A fresh round robin group starts at its second sample: position 1 comes second. Two
        // round robins that share keys take turns each in their own group.
        {"Sounds round robin", activationAlways, 0, selectionRoundRobin, 0, {"r3", "r1", "r2"}},
        {"Sounds round robin 2", activationAlways, 0, selectionRoundRobin, 0, {"x2", "x1"}},
        {"Sounds random", activationAlways, 0, selectionTotalRandom, 0, {"rnd1", "rnd2"}},
        {"Sounds release", activationAlways, 0, selectionStack, 1, {"rel"}},
    };
    // Expects seven groups in exactly this order. Each is checked by name, activation, selection,
    // release trigger and sample order.
    ASSERT_EQ(groups.size(), std::size(expected));
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const Expected& e = expected[g];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(groups[g].name, e.name);
        EXPECT_EQ(groups[g].record.activation, e.activation);
        EXPECT_EQ(groups[g].record.activationNote, e.activationNote);
        EXPECT_EQ(groups[g].record.selection, e.selection);
        EXPECT_EQ(groups[g].record.releaseTrigger, e.releaseTrigger);
        std::vector<std::string> samples;
        for (const pack::SampleEntry& sample : groups[g].samples)
            samples.push_back(std::filesystem::path(sample.wavPath).stem().string());
        EXPECT_EQ(samples, e.samples);
    }
    // rt_decay's 6 dB a second cross the instrument's velocity span in the fade time.
    const float spanDb = static_cast<float>(-result.instrument.record.velocityFloor);
    // The fade is the span over 6 dB/s, in ms. For example, a floor of -60 dB gives 10 s, or 10000
    // ms.
    EXPECT_FLOAT_EQ(groups.back().record.releaseTriggerFade, spanDb / 6.0f * 1000.0f);
    EXPECT_EQ(groups.back().samples[0].record.loopMode, loopModeNone);
}

TEST_F(SfzImport, AKeySwitchRangeGivesAGroupPerKey)
{
    // sw_lolast=36 to sw_hilast=38 gives three groups, one per key, activated by 36, 37 and 38,
    // plus one group for the plain region: 4 in all.
    const Imported result = import("<region> sample=samples/a.wav sw_lolast=36 sw_hilast=38\n"
                                   "<region> sample=samples/looped.wav\n");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.instrument.groups.size(), 4u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(result.instrument.groups[static_cast<size_t>(i)].record.activation, activationNote);
        EXPECT_EQ(result.instrument.groups[static_cast<size_t>(i)].record.activationNote, 36 + i);
    }
    // C2 is key 36, the lowest of the range, under the naming where c4 is 60.
    EXPECT_TRUE(hasNote(result.notes, "C2 is in effect until another key switch is pressed"));
}

TEST_F(SfzImport, ChokesJoinTheGroupsThatTurnEachOtherOff)
{
    // Groups 1 and 2 are linked by off_by. Group 3 stands alone. polyphony=1 and note_polyphony=1
    // limit the two SFZ groups. Key 53 has two regions. All nine regions land in the first
    // instrument group.
    const Imported result = import(R"(<control> default_path=samples/
<region> sample=a.wav key=42 group=1 off_by=2
<region> sample=a.wav key=44 group=1 off_by=2
<region> sample=a.wav key=46 group=2
<region> sample=a.wav key=48 group=3
<group> polyphony=1
<region> sample=a.wav key=50
<region> sample=a.wav key=51
<group> note_polyphony=1
<region> sample=a.wav key=52
<region> sample=a.wav key=53
<region> sample=a.wav key=53 volume=-3
)");
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<int32_t> chokes;
    for (const pack::SampleEntry& sample : result.instrument.groups.at(0).samples)
        chokes.push_back(sample.record.chokeGroup);
    // Choke numbers are compared by equality only, since their values are the importer's choice.
    ASSERT_EQ(chokes.size(), 9u);
    EXPECT_NE(chokes[0], 0);
    EXPECT_EQ(chokes[1], chokes[0]);
    EXPECT_EQ(chokes[2], chokes[0]) << "the open hat and the pedal that ends it";
    EXPECT_EQ(chokes[3], 0) << "a group that turns nothing off and is turned off by nothing";
    EXPECT_NE(chokes[4], 0);
    EXPECT_NE(chokes[4], chokes[0]);
    EXPECT_EQ(chokes[5], chokes[4]) << "polyphony=1: one voice for the whole group";
    EXPECT_NE(chokes[6], 0);
    // With note_polyphony, keys 52 and 53 get different chokes, while the two regions on key 53
    // share one.
    EXPECT_NE(chokes[7], chokes[6]) << "note_polyphony=1: one voice per key";
    EXPECT_EQ(chokes[8], chokes[7]);
    EXPECT_TRUE(hasNote(result.notes, "turn each other and themselves off (3 regions)"));
    EXPECT_TRUE(hasNote(result.notes, "only the last of them is heard (2 regions)"))
        << "the two regions on key 53 choke each other as they start";
}

// A release trigger's fade is the time rt_decay takes over the velocity span; one too slow for
// an instrument file to hold becomes the longest it holds, and the instrument still loads.
TEST_F(SfzImport, ReleaseFadesStayWithinWhatAnInstrumentFileHolds)
{
    // 3 dB/s gives an ordinary fade. 0.0001 dB/s would give a fade far beyond what the file
    // stores, so it must be clamped.
    for (const char* decay : {"3", "0.0001"})
    {
        SCOPED_TRACE(decay);
        const Imported result =
            import(std::string("<region> sample=samples/a.wav trigger=release rt_decay=") + decay + "\n");
        ASSERT_TRUE(result.ok) << result.error;
        const float fade = result.instrument.groups.at(0).record.releaseTriggerFade;
        EXPECT_GT(fade, 0.0f);
        EXPECT_LE(fade, engine::maxStoredTimeMs);
        std::string error;
        // Writing and loading prove that the clamped value is accepted end to end.
        ASSERT_TRUE(pack::writeInstrument(result.instrument, folder.path("fade.vrq"), error)) << error;
        MInstrument loaded;
        EXPECT_TRUE(loadInstrumentFile(loaded, folder.path("fade.vrq")));
    }
}

TEST_F(SfzImport, OpcodesWithoutCounterpartAreNotedOnceWithTheRegionsThatUseThem)
{
    // The global cutoff and fil_type reach all three regions. eq1_gain and eq2_gain are merged
    // into one eqN_gain note. The region with key -1 is left out, so only two samples remain, yet
    // it still counts toward the cutoff and fil_type notes.
    const Imported result = import(R"(<global> fil_type=lpf_2p cutoff=500
<region> sample=samples/a.wav eq1_gain=3 eq2_gain=-3
<region> sample=samples/a.wav eq1_gain=6 trigger=first
<region> sample=samples/a.wav lokey=-1 hikey=-1
<effect> type=lofi
)");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.instrument.groups.at(0).samples.size(), 2u);
    const std::string expected[] = {
        "opcode cutoff has no counterpart and is ignored (3 regions)",
        "opcode fil_type has no counterpart and is ignored (3 regions)",
        "opcode eqN_gain has no counterpart and is ignored (2 regions)",
        "trigger=first plays on every note, as trigger=attack does (1 region)",
        "regions that answer no key or no velocity are left out (1 region)",
        "<effect> has no counterpart; what it holds is ignored (1 header)",
    };
    for (const std::string& note : expected)
        EXPECT_TRUE(hasNote(result.notes, note)) << note;
    // cutoff must appear in exactly one note, not one per region.
    EXPECT_EQ(std::count_if(result.notes.begin(), result.notes.end(),
                            [](const std::string& n) { return n.find("cutoff") != std::string::npos; }),
              1);
}

TEST_F(SfzImport, InstrumentSettingsFollowTheLibrary)
{
    const Imported plain = import("<region> sample=samples/a.wav\n");
    ASSERT_TRUE(plain.ok) << plain.error;
    // The instrument's name is the SFZ file's stem.
    EXPECT_EQ(plain.instrument.name, "main");
    EXPECT_TRUE(plain.instrument.audioEmbedded);
    EXPECT_EQ(plain.instrument.record.storedPolyphony, 64);
    EXPECT_EQ(plain.instrument.record.storedSixteenBit, 1u);

    pack::WavAudio deep;
    deep.bitsPerSample = 24;
    // 100 frames of 24-bit audio at value 1000.
    deep.samples.assign(100, 1000);
    ASSERT_TRUE(pack::writeWav(folder.path("samples/deep.wav"), deep));
    // polyphony=12 sets both the stored and the playing polyphony. Even one 24-bit sample makes
    // the instrument store float audio.
    const Imported settings = import("<global> polyphony=12\n<region> sample=samples/deep.wav\n");
    ASSERT_TRUE(settings.ok) << settings.error;
    EXPECT_EQ(settings.instrument.record.polyphony, 12);
    EXPECT_EQ(settings.instrument.record.storedPolyphony, 12);
    EXPECT_EQ(settings.instrument.record.storedSixteenBit, 0u) << "24-bit audio is kept as float";
    EXPECT_EQ(settings.instrument.record.sixteenBit, 0u);
}

// Libraries ship samples as FLAC, AIFF, Ogg Vorbis and WAV files of every kind. Each is embedded
// as the player holds audio, 16-bit or float as the deepest sample asks, with the file's values.
TEST_F(SfzImport, SamplesOfEveryFormatALibraryShipsAreEmbeddedWithTheirValues)
{
    // 4410 frames is 0.1 s at 44100 Hz. The sine has a 100-frame period at amplitude 0.5, rounded
    // to 16-bit steps so that 16-bit, 24-bit and float files hold the values exactly.
    constexpr int frames = 4410;
    std::vector<float> mono;
    for (int f = 0; f < frames; ++f)
        mono.push_back(static_cast<float>(
            std::round(0.5 * std::sin(f * 2.0 * 3.14159265358979 / 100.0) * 32767.0) / 32768.0));
    std::vector<float> stereo;
    // The right channel is the left negated, so swapped or mixed channels would fail the exact
    // comparison.
    for (const float v : mono)
        stereo.insert(stereo.end(), {v, -v});
    struct Case
    {
        const char* file;
        int format;
        int channels;
        bool sixteenBit;
        bool lossless;
    };
    // 16-bit sources and Vorbis are expected as 16-bit. Float and 24-bit sources are expected as
    // float. Only Vorbis is compared by energy instead of value.
    const Case cases[] = {
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, false, true},
        {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, false, true},
        {"sixteen.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, true, true},
        {"deep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, false, true},
        {"sixteen.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, true, true},
        {"lossy.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::vector<float>& values = c.channels == 2 ? stereo : mono;
        ASSERT_TRUE(packtest::writeSoundFile(folder.path(std::string("samples/") + c.file), c.format,
                                             c.channels, 44100, values));
        const Imported result = import(std::string("<region> sample=samples/") + c.file + "\n");
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.instrument.record.storedSixteenBit, c.sixteenBit ? 1u : 0u);
        std::string error;
        const std::string instrument = folder.path("formats.vrq");
        ASSERT_TRUE(pack::writeInstrument(result.instrument, instrument, error)) << error;

        pack::VrqContents contents;
        ASSERT_TRUE(pack::readVrqContents(instrument, contents, error)) << error;
        ASSERT_EQ(contents.sounds.size(), 1u);
        const pack::StoredSound& sound = contents.sounds[0];
        EXPECT_EQ(sound.header.channels, c.channels);
        ASSERT_EQ(sound.header.frames, frames);
        const std::vector<uint8_t> bytes = testfiles::readFile(instrument);
        std::vector<float> stored(values.size());
        for (size_t i = 0; i < stored.size(); ++i)
        {
            // The stored values are interleaved from framesPosition on: 2 bytes per value in
            // 16-bit, 4 in float.
            const size_t at = static_cast<size_t>(sound.framesPosition) + i * (c.sixteenBit ? 2 : 4);
            if (c.sixteenBit)
            {
                int16_t v = 0;
                std::memcpy(&v, &bytes.at(at), 2);
                // Dividing by 32768 undoes the generation's scale, so exact equality holds for
                // lossless formats.
                stored[i] = static_cast<float>(v) / 32768.0f;
            }
            else
            {
                std::memcpy(&stored[i], &bytes.at(at), 4);
            }
        }
        if (c.lossless)
        {
            EXPECT_EQ(stored, values);
        }
        else
        {
            // For Vorbis, the total energy of the stored audio must be within 0.5 dB of the
            // original's.
            double wanted = 0.0;
            double got = 0.0;
            for (size_t i = 0; i < values.size(); ++i)
                wanted += values[i] * values[i], got += stored[i] * stored[i];
            EXPECT_NEAR(10.0 * std::log10(got / wanted), 0.0, 0.5);
        }
        MInstrument player;
        ASSERT_TRUE(loadInstrumentFile(player, instrument));
        EXPECT_EQ(player.groups.at(0)->samples.size(), 1u) << "the player plays it";
    }
}

// Audio beside the instrument must be audio the player reads from disk: an SFZ import embeds it
// then and says so; a description that asks for it fails.
TEST_F(SfzImport, SoundsThePlayerCannotReadFromDiskAreEmbeddedEvenBesideTheInstrument)
{
    // 100 frames of 16-bit FLAC at 0.25.
    ASSERT_TRUE(packtest::writeSoundFile(folder.path("samples/a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1,
                                         44100, std::vector<float>(100, 0.25f)));
    ASSERT_TRUE(packtest::writeText(folder.path("main.sfz"), "<region> sample=samples/a.flac\n"));
    Imported result;
    // false asks that the audio stay beside the instrument, unlike import's true.
    ASSERT_TRUE(sfz::importSfz(folder.path("main.sfz"), false, result.instrument, result.notes, result.error))
        << result.error;
    // The import embeds the audio anyway and records a note saying so.
    EXPECT_TRUE(result.instrument.audioEmbedded);
    EXPECT_TRUE(hasNote(result.notes, "the audio of every sample is embedded"))
        << ::testing::PrintToString(result.notes);

    // Forcing audioEmbedded back to false makes writing fail, naming the FLAC file, and leaves no
    // output.
    result.instrument.audioEmbedded = false;
    std::string error;
    EXPECT_FALSE(pack::writeInstrument(result.instrument, folder.path("beside.vrq"), error));
    EXPECT_NE(error.find("a.flac can only be embedded"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.path("beside.vrq")));
}

// The instrument's velocity curve and floor stand in for SFZ's gain of (velocity / 127)^2 scaled by
// amp_veltrack: within a few dB where it is audible.
// SFZ's gain at amp_veltrack t is 1 - t (1 - (velocity / 127)^2): t = 50 at velocity 32 is -5.5 dB.
TEST(SfzVelocity, TheFittedCurveFollowsSfzVelocityTracking)
{
    // The tables are built first, as levelAt also does, before velocityCurveValue is read.
    buildSharedTables();
    const auto fitOf = [](double track) {
        return sfz::fitVelocity({sfz::VelocityZone{{track, {}}, 1, 127, 1}});
    };
    for (const float track : {100.0f, 50.0f})
    {
        SCOPED_TRACE(track);
        const sfz::VelocityFit fit = fitOf(track);
        ASSERT_EQ(fit.zoneSlices.size(), 1u);
        for (const int velocity : {20, 40, 64, 100, 127})
        {
            // For example, at track 100 and velocity 64: (64/127)² ≈ 0.254, or -11.9 dB. At
            // velocity 20 it is ≈ 0.0248, or -32.1 dB, which falls under the looser 4 dB
            // tolerance.
            const double wanted =
                20.0 * std::log10(1.0 - track / 100.0 * (1.0 - (velocity / 127.0) * (velocity / 127.0)));
            // The level is floor + curve value × |floor|, plus the offset of every slice of the
            // zone whose velocities contain this one.
            double got = fit.floorDb + velocityCurveValue(fit.curve, velocity) * std::abs(fit.floorDb);
            for (const sfz::VelocitySlice& slice : fit.zoneSlices[0])
                if (slice.low <= velocity && velocity <= slice.high)
                    got += slice.offsetDb;
            // Within a decibel where it is heard, within a few where it is quiet.
            EXPECT_NEAR(got, wanted, wanted >= -30.0 ? 1.0 : 4.0) << "velocity " << velocity;
        }
    }
    // Full tracking reaches lower levels, so it needs a deeper floor than tracking at 50.
    EXPECT_LT(fitOf(100.0).floorDb, fitOf(50.0).floorDb);
}

namespace
{
// The level in dB at which the instrument plays key at velocity: its velocity curve and the level
// of the sample that answers; NaN when none answers.
double levelAt(const pack::InstrumentDescription& instrument, int key, int velocity)
{
    // The curve and floor come from the instrument record. The first sample, in group order, whose
    // key and velocity ranges both contain the note decides the level.
    buildSharedTables();
    const InstrumentRecord& r = instrument.record;
    for (const pack::GroupEntry& group : instrument.groups)
        for (const pack::SampleEntry& sample : group.samples)
            if (sample.record.keyLow <= key && key <= sample.record.keyHigh &&
                sample.record.velocityLow <= velocity && velocity <= sample.record.velocityHigh)
                return sample.record.volume +
                       (sample.record.ignoreVelocity != 0
                            ? 0.0
                            : r.velocityFloor + velocityCurveValue(r.velocityCurve, velocity) *
                                                    std::abs(r.velocityFloor + r.velocityOffset));
    return std::nan("");
}
} // namespace

// What real libraries were found to rely on, each as the smallest file that shows it, with what
// another SFZ player makes of it (levels relative to the instrument's own).
TEST_F(SfzImport, RegionsPlayAsOtherPlayersPlayThem)
{
    using Check = std::function<void(const Imported&)>;
    struct Case
    {
        const char* what;
        const char* text;
        Check check;
    };
    // Reads the record of the first sample of the first group.
    const auto onlyRecord = [](const Imported& i) { return i.instrument.groups.at(0).samples.at(0).record; };
    const Case cases[] = {
        {"octave_offset moves the default key centre with the keys",
         "<control> octave_offset=1\n<region> sample=samples/a.wav\n",
         [&](const Imported& i)
         {
             // The key centre moves from 60 to 72, the low key from 0 to 12, and the high key
             // stays at 127.
             EXPECT_EQ(onlyRecord(i).rootKey, 72);
             EXPECT_EQ(onlyRecord(i).keyLow, 12);
             EXPECT_EQ(onlyRecord(i).keyHigh, 127);
         }},
        {"note_offset moves a key and its centre",
         "<control> note_offset=-2\n<region> sample=samples/a.wav key=62\n",
         [&](const Imported& i)
         {
             // key=62 with note_offset=-2 moves both the key and its centre to 60.
             EXPECT_EQ(onlyRecord(i).keyLow, 60);
             EXPECT_EQ(onlyRecord(i).rootKey, 60);
         }},
        {"a pan controller at its set value",
         "<control> set_cc10=64\n<region> sample=samples/a.wav pan=-100 pan_oncc10=200\n",
         [&](const Imported& i)
         {
             // -100 + 200 × 64/127 ≈ 0.79 on SFZ's scale of -100 to 100, which is about 0.008
             // here.
             EXPECT_NEAR(onlyRecord(i).pan, 0.0f, 0.02f) << "centred, not hard left";
             EXPECT_TRUE(hasNote(i.notes, "pan_onccN is fixed at the value its controller has"));
         }},
        {"a sustain raised by a controller",
         "<control> set_cc103=127\n<region> sample=samples/a.wav ampeg_sustain=0 ampeg_sustain_oncc103=100\n",
         [&](const Imported& i)
         {
             // cc103 at 127 raises the sustain from 0 to 100 percent, which is 0 dB.
             EXPECT_EQ(onlyRecord(i).sustain, 0.0f);
             EXPECT_FALSE(hasNote(i.notes, "silent"));
         }},
        {"a controller that stays at 0 leaves the region silent, and says so",
         "<region> sample=samples/a.wav ampeg_sustain=0 ampeg_sustain_oncc103=100\n",
         [&](const Imported& i)
         {
             // Without set_cc, cc103 stays at 0, so the sustain stays 0. The note names the file
             // and the region's line.
             EXPECT_TRUE(hasNote(i.notes, folder.path("main.sfz") + ":1: this region is silent"))
                 << ::testing::PrintToString(i.notes);
         }},
        {"a controller's curve: bipolar at its middle",
         "<control> set_cc41=63.5\n<global> tune_cc41=1200 tune_curvecc41=1\n<region> sample=samples/a.wav\n",
         [&](const Imported& i) { EXPECT_NEAR(onlyRecord(i).fineTune, 0.0f, 0.01f); }},
        {"a high-resolution controller value",
         "<control> set_hdcc41=0.25\n<region> sample=samples/a.wav tune_oncc41=1200\n",
         [&](const Imported& i) { EXPECT_NEAR(onlyRecord(i).fineTune, 300.0f, 0.01f); }},
        {"amplitude scaled by a controller",
         "<control> set_cc20=127\n<region> sample=samples/a.wav amplitude_oncc20=50\n",
         [&](const Imported& i) { EXPECT_NEAR(onlyRecord(i).volume, -6.02f, 0.01f); }},
        {"the volume controller set higher than it starts",
         "<control> set_cc7=127\n<region> sample=samples/a.wav\n",
         [&](const Imported& i) { EXPECT_NEAR(onlyRecord(i).volume, 4.15f, 0.01f); }},
        {"a region's own volume controller replaces the usual one",
         "<region> sample=samples/a.wav volume_oncc7=-6\n",
         [&](const Imported& i) { EXPECT_NEAR(onlyRecord(i).volume, -0.57f, 0.01f); }},
        {"negative group and off_by numbers",
         "<region> sample=samples/a.wav key=60 group=-1 off_by=-2\n<region> sample=samples/a.wav key=62 "
         "group=-2\n",
         [&](const Imported& i)
         {
             // Negative numbers choke as positive ones do: group -1, turned off by -2, shares a
             // choke with group -2.
             const auto& samples = i.instrument.groups.at(0).samples;
             EXPECT_NE(samples.at(0).record.chokeGroup, 0);
             EXPECT_EQ(samples.at(1).record.chokeGroup, samples.at(0).record.chokeGroup);
         }},
        {"the volumes of the headers add up",
         "<global> global_volume=-3\n<master> master_volume=-2\n<group> group_volume=-1\n"
         "<region> sample=samples/a.wav volume=-4\n",
         [&](const Imported& i) { EXPECT_NEAR(onlyRecord(i).volume, -10.0f, 0.01f); }},
        {"amp_veltrack below 100", "<region> sample=samples/a.wav amp_veltrack=50\n",
         [&](const Imported& i)
         {
             // 1 - 0.5 × (1 - (32/127)²) ≈ 0.532, which is -5.49 dB.
             EXPECT_NEAR(levelAt(i.instrument, 60, 32), -5.49, 1.0);
             EXPECT_NEAR(levelAt(i.instrument, 60, 127), 0.0, 1.0);
         }},
        {"amp_velcurve_N in a soft layer",
         "<region> sample=samples/a.wav hivel=63 amp_velcurve_63=1\n<region> sample=samples/looped.wav "
         "lovel=64\n",
         [&](const Imported& i)
         {
             // amp_velcurve_63=1 gives a linear soft layer: 32/63 ≈ 0.508, or -5.88 dB. The loud
             // layer keeps the square: (64/127)² gives -11.9 dB and (100/127)² gives -4.15 dB.
             EXPECT_NEAR(levelAt(i.instrument, 60, 32), -5.88, 1.0);
             EXPECT_NEAR(levelAt(i.instrument, 60, 63), 0.0, 1.0);
             EXPECT_NEAR(levelAt(i.instrument, 60, 64), -11.9, 1.0);
             EXPECT_NEAR(levelAt(i.instrument, 60, 100), -4.15, 1.0);
             EXPECT_FALSE(hasNote(i.notes, "amp_velcurve_N has no counterpart"));
         }},
        {"opcodes before the first header", "lokey=61\n<region> sample=samples/a.wav\n",
         [&](const Imported& i)
         {
             // lokey=61 before any header is ignored, leaving 0, and noted with its line.
             EXPECT_EQ(onlyRecord(i).keyLow, 0);
             EXPECT_TRUE(hasNote(i.notes, folder.path("main.sfz") + ":1: lokey=61 stands before any header"));
         }},
        {"the instrument plays as loud as the other player", "<region> sample=samples/a.wav\n",
         [&](const Imported& i) { EXPECT_NEAR(i.instrument.record.volume, -11.5f, 0.01f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Imported result = import(c.text);
        ASSERT_TRUE(result.ok) << result.error;
        c.check(result);
    }
}

// In SFZ every region of a round robin counts the notes on its own keys, of any velocity. Here a
// group counts the notes that reach it, so each key range has a group of its own, shared by its
// velocity layers.
TEST_F(SfzImport, RoundRobinsCountTheNotesOnTheirOwnKeys)
{
    // Three SFZ groups cover two key ranges. The two velocity layers on key 62 must share one
    // round robin group, so 2 groups in all.
    const Imported result = import(R"(<control> default_path=samples/
<group> key=60 seq_length=2
<region> sample=a.wav
<region> sample=looped.wav seq_position=2
<group> key=62 seq_length=2 hivel=63
<region> sample=a.wav
<region> sample=looped.wav seq_position=2
<group> key=62 seq_length=2 lovel=64
<region> sample=looped.wav
<region> sample=a.wav seq_position=2
)");
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.instrument.groups.size(), 2u);
    for (const pack::GroupEntry& group : result.instrument.groups)
    {
        EXPECT_EQ(group.record.selection, selectionRoundRobin);
        // Equal low keys on the first and last sample show that a group holds one key's regions
        // only.
        EXPECT_EQ(group.samples.front().record.keyLow, group.samples.back().record.keyLow)
            << "one key's turns only";
    }
}

// loprog/hiprog and locc/hicc become Program and Controller activations of groups.
TEST_F(SfzImport, ProgramAndControllerRangesBecomeGroupActivations)
{
    // loprog=2 to hiprog=3 gives one Program group per program, 2 and 3. locc64 gives one
    // Controller group for values 64 to 127. The plain region plays always.
    const Imported result = import("<region> sample=samples/a.wav loprog=2 hiprog=3\n"
                                   "<region> sample=samples/a.wav locc64=64 hicc64=127\n"
                                   "<region> sample=samples/a.wav\n");
    ASSERT_TRUE(result.ok) << result.error;
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> activations;
    for (const pack::GroupEntry& group : result.instrument.groups)
    {
        const GroupRecord& g = group.record;
        activations.emplace_back(g.activation,
                                 g.activation == activationProgram      ? g.activationProgram
                                 : g.activation == activationController ? g.activationController
                                                                        : 0,
                                 g.activation == activationController ? g.activationValueLow : 0,
                                 g.activation == activationController ? g.activationValueHigh : 0);
    }
    // Sorting makes the comparison independent of group order. The program or controller number
    // and the value range are 0 where an activation has none.
    std::sort(activations.begin(), activations.end());
    EXPECT_EQ(activations, (std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{
                               {activationAlways, 0, 0, 0},
                               {activationController, 64, 64, 127},
                               {activationProgram, 2, 0, 0},
                               {activationProgram, 3, 0, 0},
                           }));
}

TEST_F(SfzImport, BadInputFailsNamingTheFileAndLine)
{
    // A .wav file holding text, for the case that cannot be read.
    ASSERT_TRUE(packtest::writeText(folder.path("samples/text.wav"), "not audio"));
    struct Case
    {
        const char* text;
        int line;
        const char* what;
    };
    const Case cases[] = {
        {"<region> sample=samples/a.wav\n<region>\nsample=samples/gone.wav\n", 3,
         "the sample samples/gone.wav is not there"},
        {"<region> sample=samples/text.wav\n", 1, "cannot be read"},
        {"<group> lokey=200\n<region> sample=samples/a.wav\n", 1, "lokey=200 is out of range (0 to 127)"},
        {"<region> sample=samples/a.wav\n<region> sample=samples/a.wav lovel=128\n", 2,
         "lovel=128 is out of range"},
        {"<region> sample=samples/a.wav pan=150\n", 1, "pan=150 is out of range (-100 to 100)"},
        {"<region> sample=samples/a.wav volume=loud\n", 1, "volume=loud is not a number"},
        {"<region> sample=samples/a.wav tune=+-3\n", 1, "tune=+-3 is not a number"},
        {"<region> sample=samples/a.wav volume=inf\n", 1, "volume=inf is not a number"},
        {"<region> sample=samples/a.wav end=1e99\n", 1, "end=1e99 is out of range"},
        {"<region> sample=samples/a.wav seq_length=0\n", 1, "seq_length=0 is out of range"},
        {"<region> sample=samples/a.wav ampeg_attack=-1\n", 1, "ampeg_attack=-1 is out of range"},
        {"<region> sample=samples/a.wav offset=1.5\n", 1, "offset=1.5 is not a whole number"},
        {"<region> sample=samples/a.wav key=h2\n", 1, "is no key"},
        {"<region> sample=samples/a.wav loop_mode=forever\n", 1, "loop_mode=forever is no loop mode"},
        {"<region> sample=samples/a.wav trigger=later\n", 1, "trigger=later is no trigger"},
        {"<region> sample=samples/a.wav\n<rgion>\n", 2, "unknown header <rgion>"},
        {"#include \"other.sfz\n", 1, "ended by a quote"},
        {"<region> sample=samples/a.wav\n#include \"main.sfz\"\n", 2, "cycle"},
    };
    for (const Case& c : cases)
    {
        const Imported result = import(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        const std::string where = folder.path("main.sfz") + ":" + std::to_string(c.line) + ": ";
        // rfind(where, 0) == 0 means the error begins with "path:line: ".
        EXPECT_EQ(result.error.rfind(where, 0), 0u) << c.text << "\ngave: " << result.error;
        EXPECT_NE(result.error.find(c.what), std::string::npos) << c.text << "\ngave: " << result.error;
    }

    // *sine names no sample file, so the only region plays no sample and the import fails.
    const Imported nothing = import("<region> sample=*sine\n");
    EXPECT_FALSE(nothing.ok);
    EXPECT_NE(nothing.error.find("no region plays a sample"), std::string::npos) << nothing.error;
}
