// SFZ files played without an instrument file in between: the instrument built in memory is the
// one that vornel-pack's instrument file gives when it loads, frame for frame and note for note;
// a file the import refuses leaves the instrument as it was; what the import notes comes back.

#include "PackTestSupport.h"

#include "sfz/SfzImporter.h"
#include "sfz/SfzInstrumentLoader.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"
#include "tools/pack/InstrumentWriter.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "engine/VRQDelegate.h"
#include "files/InstrumentFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <ranges>

namespace
{
// Long enough that notes stream past the head the import's settings give (44100 frames).
constexpr int soundFrames = 60000;
// The render loop runs in 512-frame blocks while fewer than 70000 frames are done, so it makes 137
// blocks: 70144 frames, or 140288 interleaved values.
constexpr int renderFrames = 70000;

// A player's instrument with a clock of its own, rendered offline so that streamed samples play
// exactly, whatever the streaming thread's timing.
struct Player
{
    Player()
    {
        // The instrument is given the player's own ManualClock, declared just below, rather than
        // any clock shared with other players.
        instrument.setClock(clock);
        instrument.offlineRendering = true;
    }
    // Suspends the instrument before the members go: the instrument is destroyed first, then the
    // clock.
    ~Player() { instrument.setSuspended(true); }

    // Each pair is a key and a velocity for a note-on (MIDI status 0x90). Note n is posted at the
    // start of block n, so the five-note phrase below starts its notes at frames 0, 512, 1024,
    // 1536 and 2048. The result holds left and right values interleaved, frame by frame.
    std::vector<float> render(const std::vector<std::pair<int, int>>& notes)
    {
        std::vector<float> out;
        std::vector<float> left(512);
        std::vector<float> right(512);
        float* channels[] = {left.data(), right.data()};
        for (int done = 0, n = 0; done < renderFrames; done += 512, ++n)
        {
            // Once the notes run out, the remaining blocks only render, so every call yields the
            // same length whatever the phrase.
            if (n < static_cast<int>(notes.size()))
                instrument.postMidiEvent(0x90, 0, notes[static_cast<size_t>(n)].first,
                                         notes[static_cast<size_t>(n)].second, 100);
            instrument.renderBlock(channels, 2, 512);
            // Interleaves the block into the output as left, right, left, right.
            for (size_t i = 0; i < left.size(); ++i)
            {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
        }
        return out;
    }

    ManualClock clock; // before the instrument: it must outlive it
    MInstrument instrument;
};

// A sound whose every frame tells where it is: a slow sine per channel, of its own pitch.
std::vector<float> sineValues(int channels, double period)
{
    // Values come frame by frame, each frame holding one value per channel. Channel c gets a
    // period 7 frames longer than channel 0, so sineValues(2, 250) gives periods 250 and 257, and
    // the two channels differ everywhere. The amplitude is 0.6.
    std::vector<float> values;
    for (int f = 0; f < soundFrames; ++f)
        for (int c = 0; c < channels; ++c)
            values.push_back(
                static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * f / (period + 7 * c))));
    return values;
}

// The record is compared byte for byte, so any field the two ways of building set differently
// fails here.
void expectSameSample(const MSample& built, const MSample& loaded)
{
    EXPECT_EQ(std::memcmp(&built.record, &loaded.record, sizeof built.record), 0);
    EXPECT_EQ(built.channels, loaded.channels);
    EXPECT_EQ(built.lengthInFrames, loaded.lengthInFrames);
    EXPECT_EQ(built.soundSampleRate, loaded.soundSampleRate);
    EXPECT_EQ(built.streaming, loaded.streaming);
    EXPECT_EQ(built.sixteenBit, loaded.sixteenBit);
    // Both kinds of held frames are compared, whichever kind the sample actually holds.
    EXPECT_TRUE(std::ranges::equal(built.heldFrames16(), loaded.heldFrames16()));
    EXPECT_TRUE(std::ranges::equal(built.heldFramesFloat(), loaded.heldFramesFloat()));
}

// Compares what the in-memory build and the file load must share. The last three checks look at
// the built instrument alone: its first group must be the one active group and the current group.
void expectSameInstrument(const MInstrument& built, const MInstrument& loaded)
{
    EXPECT_EQ(built.name, loaded.name);
    EXPECT_EQ(built.vendor, loaded.vendor);
    EXPECT_EQ(built.layoutXml, loaded.layoutXml);
    EXPECT_EQ(built.faceImage, loaded.faceImage);
    EXPECT_EQ(std::memcmp(&built.record, &loaded.record, sizeof built.record), 0);
    EXPECT_EQ(built.voices.size(), loaded.voices.size());
    EXPECT_EQ(built.sampleFrameBytes, loaded.sampleFrameBytes);
    // This is an ASSERT, not an EXPECT, because the loop below indexes both group lists by the
    // built one's size.
    ASSERT_EQ(built.groups.size(), loaded.groups.size());
    for (size_t g = 0; g < built.groups.size(); ++g)
    {
        SCOPED_TRACE("group " + std::to_string(g));
        const MGroup& a = *built.groups[g];
        const MGroup& b = *loaded.groups[g];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(std::memcmp(&a.record, &b.record, sizeof a.record), 0);
        // This is an ASSERT for the same reason: the sample loop indexes both lists by a's size.
        ASSERT_EQ(a.samples.size(), b.samples.size());
        for (size_t s = 0; s < a.samples.size(); ++s)
            expectSameSample(*a.samples[s], *b.samples[s]);
    }
    ASSERT_EQ(built.activeGroups.size(), 1u);
    EXPECT_EQ(built.activeGroups.front(), built.groups.front().get());
    EXPECT_EQ(built.currentGroup, built.groups.front().get());
}

class SfzInstrumentLoader : public ::testing::Test
{
protected:
    // Every call writes lib/main.sfz in the same folder, so it overwrites the previous text. The
    // tests below rely on the file being called main, both for the instrument's default name and
    // for the file named in errors.
    std::string writeSfz(const std::string& text)
    {
        const std::string path = folder.path("lib/main.sfz");
        EXPECT_TRUE(packtest::writeText(path, text));
        return path;
    }

    TempFolder folder;
};
} // namespace

// For each format, the same SFZ goes two ways: importSfz, then writeInstrument, then
// loadInstrumentFile; and loadSfzInstrument straight into memory. The two instruments must match
// field by field and render identical values.
TEST_F(SfzInstrumentLoader, BuildsTheInstrumentThatVornelPackAndLoadingItsFileGive)
{
    struct Case
    {
        const char* what;
        int format; // of the loud layer's file
        int channels;
    };
    for (const Case c :
         {Case{"16-bit WAV files", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
          Case{"a 24-bit WAV file, so a float instrument", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},
          Case{"a FLAC file, which the player reads through libsndfile", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
               2}})
    {
        SCOPED_TRACE(c.what);
        // The loud layer's file extension follows its format, so the FLAC case is read as FLAC.
        const std::string loud =
            (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "samples/loud.flac" : "samples/loud.wav";
        // The four sounds differ in pitch, channel count and rate. rr1 is at 48000 while the
        // others are at 44100, so any frame mixed up between samples changes the output.
        ASSERT_TRUE(packtest::writeSoundFile(folder.path("lib/samples/soft.wav"),
                                             SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, sineValues(1, 400)));
        ASSERT_TRUE(packtest::writeSoundFile(folder.path("lib/" + loud), c.format, c.channels, 44100,
                                             sineValues(c.channels, 300)));
        ASSERT_TRUE(packtest::writeSoundFile(folder.path("lib/samples/rr1.wav"),
                                             SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, sineValues(1, 200)));
        ASSERT_TRUE(packtest::writeSoundFile(folder.path("lib/samples/rr2.wav"),
                                             SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, sineValues(2, 250)));
        // loud.substr(8) drops the 8 characters of "samples/", because default_path=samples/
        // supplies that prefix.
        const std::string sfz = writeSfz("<control> default_path=samples/\n"
                                         "<global> ampeg_release=0.05 cutoff=800\n"
                                         "<group> lokey=48 hikey=59 pitch_keycenter=50\n"
                                         "<region> sample=soft.wav hivel=63 loop_mode=loop_continuous "
                                         "loop_start=1000 loop_end=30000\n"
                                         "<region> sample=" +
                                         loud.substr(8) +
                                         " lovel=64 pan=-40 offset=100\n"
                                         "<group> key=62 seq_length=2 tune=-30\n"
                                         "<region> sample=rr1.wav seq_position=1\n"
                                         "<region> sample=rr2.wav seq_position=2 volume=-3\n");

        pack::InstrumentDescription packed;
        std::vector<std::string> packNotes;
        std::string error;
        ASSERT_TRUE(sfz::importSfz(sfz, true, packed, packNotes, error)) << error;
        const std::string vrq = folder.path("main.vrq");
        ASSERT_TRUE(pack::writeInstrument(packed, vrq, error)) << error;
        Player fromFile;
        ASSERT_TRUE(loadInstrumentFile(fromFile.instrument, vrq));

        Player fromSfz;
        std::vector<std::string> notes;
        ASSERT_TRUE(sfz::loadSfzInstrument(fromSfz.instrument, sfz, notes, error)) << error;
        // Both routes must note the same things, and in the same order.
        EXPECT_EQ(notes, packNotes);
        // The global cutoff=800 must show up in the notes.
        EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                               [](const std::string& n) { return n.find("cutoff") != std::string::npos; }),
                  notes.end());
        expectSameInstrument(fromSfz.instrument, fromFile.instrument);

        // Traced through the SFZ: {50,40} falls in the soft region (hivel=63) and {55,110} in the
        // loud one (lovel=64). The three notes on key 62 cycle through seq_length=2: rr1, rr2,
        // then rr1 again.
        const std::vector<std::pair<int, int>> phrase = {{50, 40}, {55, 110}, {62, 100}, {62, 100}, {62, 90}};
        const std::vector<float> played = fromSfz.render(phrase);
        const std::vector<float> expected = fromFile.render(phrase);
        ASSERT_EQ(played.size(), expected.size());
        // Exact float equality, not a tolerance: both instruments must compute the very same
        // values.
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], expected[i]) << "value " << i;
        // In interleaved values, index 2*60000 is frame 60000. Anything above 0.01 from there on
        // shows that the streamed frames beyond the 44100-frame head were played.
        EXPECT_GT(*std::max_element(played.begin() + 2 * 60000, played.end()), 0.01f)
            << "notes play on past the head";
        EXPECT_EQ(fromSfz.instrument.streamUnderruns.load(), 0u);
    }
}

// A good load comes first, and pointers to its group and sample are kept. Each refused text must
// then leave those same objects in place, not rebuilt copies.
TEST_F(SfzInstrumentLoader, AFileTheImportRefusesLeavesTheInstrumentAsItWas)
{
    ASSERT_TRUE(packtest::writeLevelWav(folder.path("lib/a.wav"), 0.5, 400));
    Player player;
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(sfz::loadSfzInstrument(player.instrument, writeSfz("<region> sample=a.wav\n"), notes, error));
    const MGroup* group = player.instrument.groups.at(0).get();
    const MSample* sample = group->samples.at(0).get();

    // The refused texts are: a velocity of 128, past MIDI's 127; a sample that is not there; an
    // unknown header; an unended comment; a *sine sample; and a header without its '>'.
    for (const char* damaged : {"<region> sample=a.wav lovel=128\n", "<region> sample=missing.wav\n",
                                "<region> sample=a.wav\n<unknown>\n", "<region> sample=a.wav\n/* unended",
                                "<region> sample=*sine\n", "<region sample=a.wav\n"})
    {
        SCOPED_TRACE(damaged);
        error.clear();
        EXPECT_FALSE(sfz::loadSfzInstrument(player.instrument, writeSfz(damaged), notes, error));
        // Each error must name the SFZ file.
        EXPECT_NE(error.find("main.sfz"), std::string::npos) << error;
        ASSERT_EQ(player.instrument.groups.size(), 1u);
        EXPECT_EQ(player.instrument.groups[0].get(), group);
        ASSERT_EQ(group->samples.size(), 1u);
        EXPECT_EQ(group->samples[0].get(), sample);
        // "main" is the name taken from main.sfz at the first load, since that text has no label.
        EXPECT_EQ(player.instrument.name, "main");
    }
    // The note is posted outside render, which is then given no notes. A peak above 0.4 from a
    // level-0.5 sample shows the first instrument still plays.
    player.instrument.postMidiEvent(0x90, 0, 60, 127, 0);
    const std::vector<float> out = player.render({});
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.4f) << "the instrument before plays on";
}

// The delegate's loadProgress returns false, which stops the load. A stopped load returns false
// but clears error, which sets it apart from a refused file. It also leaves no group active.
TEST_F(SfzInstrumentLoader, ALoadStoppedThroughProgressEndsWithoutAnError)
{
    struct Stopper : VRQDelegate
    {
        bool loadProgress(float, const std::string&, const std::string&) override { return false; }
    } stopper;
    ASSERT_TRUE(packtest::writeLevelWav(folder.path("lib/a.wav"), 0.5, 400));
    Player player;
    player.instrument.delegate = &stopper;
    std::vector<std::string> notes;
    std::string error = "before";
    EXPECT_FALSE(
        sfz::loadSfzInstrument(player.instrument, writeSfz("<region> sample=a.wav\n"), notes, error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(player.instrument.activeGroups.empty());
    // Detached before the test ends, so the instrument keeps no pointer to the local stopper.
    player.instrument.delegate = nullptr;
}

// Only a label under <control> names the instrument; otherwise the name is "main", from the file.
// A label under <global> is not used as the name and instead shows up in the notes.
TEST_F(SfzInstrumentLoader, TheLabelOfTheControlHeaderNamesTheInstrument)
{
    ASSERT_TRUE(packtest::writeLevelWav(folder.path("lib/a.wav"), 0.5, 400));
    struct Case
    {
        const char* text;
        const char* name;
    };
    for (const Case c : {Case{"<control> label=Warm Pad 2\n<region> sample=a.wav\n", "Warm Pad 2"},
                         Case{"<region> sample=a.wav\n", "main"},
                         Case{"<global> label=Not A Name\n<region> sample=a.wav\n", "main"}})
    {
        SCOPED_TRACE(c.text);
        const std::string sfz = writeSfz(c.text);
        std::string name;
        ASSERT_TRUE(sfz::readSfzName(sfz, name));
        EXPECT_EQ(name, c.name);
        Player player;
        std::vector<std::string> notes;
        std::string error;
        ASSERT_TRUE(sfz::loadSfzInstrument(player.instrument, sfz, notes, error)) << error;
        EXPECT_EQ(player.instrument.name, c.name);
        const bool labelNoted =
            std::any_of(notes.begin(), notes.end(),
                        [](const std::string& n) { return n.find("opcode label ") != std::string::npos; });
        // The "opcode label" note must appear exactly in the <global> case.
        EXPECT_EQ(labelNoted, std::string(c.text).starts_with("<global>"));
    }
    // readSfzName fails both for a text with a label but no region and for a text the reader
    // refuses. Either way the name passed in stays "kept".
    std::string name = "kept";
    EXPECT_FALSE(sfz::readSfzName(writeSfz("<control> label=Empty\n"), name));
    EXPECT_FALSE(sfz::readSfzName(writeSfz("<region sample=a.wav\n"), name));
    EXPECT_EQ(name, "kept");
}
