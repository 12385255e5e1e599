// Unpacking an instrument file into a folder and packing that folder again: the same bytes where
// the description format can say them, the same sound where the audio stays beside the
// instrument; damaged files and occupied folders refused with nothing written.

#include "PackTestSupport.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"
#include "support/FileBuilders.h"
#include "support/TempFolder.h"
#include "tools/pack/Description.h"
#include "tools/pack/InstrumentWriter.h"
#include "tools/pack/Unpacker.h"
#include "tools/pack/VrqContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

namespace
{
namespace fs = std::filesystem;

// Reports a failed write as a non-fatal expectation carrying the writer's error text and still
// returns the path, so a call can be nested inside another, as in unpackAndPack(write(...), ...).
std::string write(const pack::InstrumentDescription& description, const std::string& path)
{
    std::string error;
    EXPECT_TRUE(pack::writeInstrument(description, path, error)) << error;
    return path;
}

// Unpacks the instrument into folder and packs the folder into a file of the same name in it.
std::string unpackAndPack(const std::string& instrument, const std::string& folder,
                          std::vector<std::string>& notes)
{
    // One error string serves both steps, so a failure message names whichever step set it last.
    // Example: "made/Instrument.vrq" unpacked into "unpacked" is packed again as
    // "unpacked/Instrument.vrq", inside the folder it was read from.
    std::string error;
    EXPECT_TRUE(pack::unpackInstrument(instrument, folder, notes, error)) << error;
    pack::InstrumentDescription description;
    EXPECT_TRUE(pack::readDescriptionFile(folder, description, error)) << error;
    return write(description, (fs::path(folder) / fs::path(instrument).filename()).string());
}

// The WAV path becomes the sample's stored path, and its record is filled from the sound itself.
// Tests that need another path overwrite storedPath afterwards.
pack::SampleEntry sampleOf(const std::string& wav)
{
    pack::SampleEntry sample{wav, {}};
    EXPECT_TRUE(pack::sampleRecordForSound(wav, sample.record)) << wav;
    return sample;
}

// Every group starts from the default group record. Cases then change only the fields they test.
pack::GroupEntry groupOf(const std::string& name, const std::vector<pack::SampleEntry>& samples)
{
    return {name, pack::defaultGroupRecord(), samples};
}

// A WAV file of a ramp, so that every value read back tells where it came from.
std::string rampWav(const TempFolder& folder, const std::string& name, int bits = 16, int channels = 2)
{
    // The file lands under "audio/" in the temporary folder. It is 16-bit stereo unless the caller
    // asks otherwise, so one helper makes every width and channel count the tests use.
    const std::string path = folder.path("audio/" + name);
    EXPECT_TRUE(pack::writeWav(path, testfiles::rampAudio(300, channels, bits)));
    return path;
}

// Only the folder's own entries are listed, not its subfolders. An iteration error ends the loop
// quietly, so a folder that does not exist yields an empty list instead of throwing.
std::vector<std::string> partialLeftovers(const fs::path& folder)
{
    std::vector<std::string> found;
    std::error_code failed;
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed))
        if (entry->path().filename().string().find(".partial-") != std::string::npos)
            found.push_back(entry->path().string());
    return found;
}
} // namespace

// Each case builds its description in a fresh folder, writes it, unpacks it, packs it again and
// needs byte-for-byte equality with no notes. Every field set below must therefore survive the
// text description exactly.
TEST(Unpack, PackingTheUnpackedFolderGivesBackTheSameBytes)
{
    using Build = std::function<pack::InstrumentDescription(const TempFolder&)>;
    struct Case
    {
        const char* name;
        Build build;
    };
    const Case cases[] = {
        {"16-bit audio shared by two groups, a face, a layout and every kind of text",
         [](const TempFolder& folder)
         {
             pack::InstrumentDescription d;
             d.name = "Piano = Keys";
             d.vendor = "Someone";
             d.extraText = "# not a comment";
             d.audioEmbedded = true;
             d.faceImage = {0x89, 'P', 'N', 'G', 0, 1, 2};
             d.layoutXml = "<layout>\n  <knob/>\n</layout>\n";
             d.list = {"first", "second one"};
             d.record.reverbLevel = 0.3f;
             d.record.glideTime = 1.0f / 3.0f;
             d.record.velocityFloor = -30;
             d.record.polyphony = d.record.storedPolyphony = 48;
             // One WAV file backs samples in two different groups. Packing again must give back
             // the file's shared use, not two copies.
             const std::string shared = rampWav(folder, "shared.wav");
             auto first =
                 groupOf("Soft [layer]", {sampleOf(shared), sampleOf(rampWav(folder, "mono.wav", 16, 1))});
             first.record.activation = activationNote;
             first.record.activationNote = 24;
             first.record.volume = -2.5f;
             // A fine tune with this many digits must come back from the description text as
             // exactly the same float, or the byte comparison fails.
             first.samples[0].record.fineTune = -12.345678f;
             first.samples[0].record.chokeGroup = 3;
             first.samples[1].record.loopMode = loopModeLoop;
             first.samples[1].record.loopStart = 7;
             // A group with an empty name must still be written and read back.
             auto second = groupOf("", {sampleOf(shared)});
             second.samples[0].record.velocityLow = 64;
             d.groups = {first, second};
             return d;
         }},
        {"float audio from 16, 24 and 32-bit files",
         [](const TempFolder& folder)
         {
             pack::InstrumentDescription d;
             d.audioEmbedded = true;
             // With sixteenBit off, the three files of different widths are held as float audio,
             // as the case name says.
             d.record.sixteenBit = d.record.storedSixteenBit = 0;
             d.groups = {groupOf("Float", {sampleOf(rampWav(folder, "16.wav", 16)),
                                           sampleOf(rampWav(folder, "24.wav", 24)),
                                           sampleOf(rampWav(folder, "32.wav", 32, 1))})};
             return d;
         }},
        {"what only the description's extra settings say",
         [](const TempFolder& folder)
         {
             pack::InstrumentDescription d;
             d.audioEmbedded = true;
             d.formatVersion = 200;
             d.faceImage = {'G', 'I', 'F', '8', '9', 'a'};
             d.record.polyphony = 5; // an in-effect value that differs from the stored one
             d.record.storedPolyphony = 7;
             d.record.storedSixteenBit = 1;
             d.record.sixteenBit = 0;
             // Nonzero reserved bytes in the instrument, group and sample records must pass
             // through unpacking untouched.
             d.record.reserved[0] = 1;
             d.record.reserved[503] = 0xFE;
             const std::string wav = rampWav(folder, "a.wav");
             auto group =
                 groupOf("Keys", {sampleOf(wav), sampleOf(wav), sampleOf(wav), sampleOf(wav), sampleOf(wav)});
             group.record.reserved[10] = 0x42;
             // All five samples share one WAV file but store different paths: a drive path, one
             // that climbs upward, two that differ only in their separator, and an empty one. Each
             // must be given back as it was.
             group.samples[0].storedPath = "C:\\Library\\Piano\\a.wav";
             group.samples[1].storedPath = "../../up/a.wav";
             group.samples[2].storedPath = "samples\\same.wav";
             group.samples[3].storedPath = "samples/same.wav";
             group.samples[4].storedPath = "";
             group.samples[4].record.reserved[511] = 9;
             // A group without samples must also survive the round trip.
             d.groups = {group, groupOf("Empty", {})};
             return d;
         }},
    };
    // A fresh TempFolder per case keeps file names such as "audio/a.wav" from colliding between
    // cases.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::string original = write(c.build(folder), folder.path("made/Instrument.vrq"));
        std::vector<std::string> notes;
        const std::string repacked = unpackAndPack(original, folder.path("unpacked"), notes);
        EXPECT_EQ(testfiles::readFile(repacked), testfiles::readFile(original));
        // gtest streams the message only when the check fails, so front() is read only when notes
        // has an element.
        EXPECT_TRUE(notes.empty()) << notes.front();
    }
}

TEST(Unpack, TheDescriptionReadsLikeOneWrittenByHand)
{
    const TempFolder folder;
    pack::InstrumentDescription d;
    d.name = "Little";
    d.audioEmbedded = true;
    d.groups = {groupOf("Keys", {sampleOf(rampWav(folder, "C4.wav"))})};
    d.groups[0].record.selection = selectionRoundRobin;
    d.groups[0].samples[0].record.keyHigh = 61;
    std::vector<std::string> notes;
    unpackAndPack(write(d, folder.path("Little.vrq")), folder.path("out"), notes);
    const std::string text = packtest::readText(folder.path("out/instrument.txt"));
    // Each expected line is wrapped in line breaks so that it matches a whole line and not part of
    // one. The vendor and layout lines are expected although this description sets neither.
    for (const char* line :
         {"\nname = Little\n", "\nvendor = Dunmarrow\n", "\naudio = embedded\n", "\nlayout = layout.xml\n",
          "\n[group Keys]\nselection = 1\n", "\n[sample audio/C4.wav]\nkeyHigh = 61\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    EXPECT_EQ(text.find("keyLow"), std::string::npos) << "settings the WAV file gives are not repeated";
    // The embedded sound is written under "audio/" with the name of the WAV file it came from.
    EXPECT_TRUE(fs::exists(folder.path("out/audio/C4.wav")));
}

// Audio beside the instrument stays where it is: the description names it from the folder, and
// the instrument packed there finds it by a path of its own.
TEST(Unpack, AudioBesideTheInstrumentIsNamedWhereItIs)
{
    const TempFolder folder;
    pack::InstrumentDescription d;
    d.groups = {groupOf("Keys", {sampleOf(rampWav(folder, "lib/samples/a.wav")),
                                 sampleOf(rampWav(folder, "lib/samples/b.wav", 24, 1))})};
    // Sample b stores a backslash path relative to the instrument, while a keeps the full path
    // sampleOf gave it.
    d.groups[0].samples[1].storedPath = "samples\\b.wav";
    // The instrument sits in "audio/lib", so both stored paths lead to "audio/lib/samples". From
    // the "unpacked" folder the description must therefore reach b as
    // "../audio/lib/samples/b.wav".
    const std::string original = write(d, folder.path("audio/lib/Beside.vrq"));
    std::vector<std::string> notes;
    const std::string repacked = unpackAndPack(original, folder.path("unpacked"), notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_NE(packtest::readText(folder.path("unpacked/instrument.txt"))
                  .find("[sample ../audio/lib/samples/b.wav]"),
              std::string::npos);

    // Loading both files and comparing each sample's record bytes and held 16-bit frames shows
    // that the repacked file finds the same audio by its own path. The non-empty check rules out
    // both sides having found nothing.
    MInstrument before;
    MInstrument after;
    ASSERT_TRUE(loadInstrumentFile(before, original));
    ASSERT_TRUE(loadInstrumentFile(after, repacked));
    ASSERT_EQ(after.groups.size(), 1u);
    ASSERT_EQ(after.groups[0]->samples.size(), 2u);
    for (size_t s = 0; s < 2; ++s)
    {
        const MSample& a = *before.groups[0]->samples[s];
        const MSample& b = *after.groups[0]->samples[s];
        EXPECT_EQ(std::memcmp(&a.record, &b.record, sizeof a.record), 0) << s;
        EXPECT_TRUE(std::ranges::equal(a.heldFrames16(), b.heldFrames16())) << s;
        EXPECT_FALSE(b.heldFrames16().empty());
    }

    // A WAV file that has gone is named all the same, with a note.
    fs::remove(folder.path("audio/lib/samples/a.wav"));
    // Notes from the first unpack are cleared so that only the second unpack's notes are counted.
    notes.clear();
    std::string error;
    // The unpack goes into a new folder, because "unpacked" now holds files and would be refused.
    EXPECT_TRUE(pack::unpackInstrument(original, folder.path("again"), notes, error)) << error;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("a.wav cannot be read"), std::string::npos) << notes[0];
}

TEST(Unpack, FloatAudioIsWrittenInTheNarrowestWavThatGivesItBack)
{
    struct Case
    {
        int sourceBits;
        int wavBits;
        bool patched; // values no integer gives back: rounded, with a note
    };
    // Integer audio of 16, 24 and 32 bits must come back in a WAV of the same width. The last case
    // patches float values into a 16-bit source and expects a 32-bit WAV plus a note.
    for (const Case c : {Case{16, 16, false}, Case{24, 24, false}, Case{32, 32, false}, Case{16, 32, true}})
    {
        SCOPED_TRACE(std::to_string(c.sourceBits) + (c.patched ? " bits, patched" : " bits"));
        const TempFolder folder;
        pack::InstrumentDescription d;
        d.audioEmbedded = true;
        d.record.sixteenBit = d.record.storedSixteenBit = 0;
        // Values whose low bits are set need the whole width of their file.
        pack::WavAudio audio;
        audio.bitsPerSample = c.sourceBits;
        // Example for 16 bits: 1, -3 and 5 set the low bits, 1 << 14 is 16384 and the last value
        // is -32768, the most negative that width holds. A narrower WAV would lose the low bits or
        // overflow.
        audio.samples = {1, -3, 5, 1 << (c.sourceBits - 2),
                         static_cast<int32_t>(-(int64_t{1} << (c.sourceBits - 1)))};
        ASSERT_TRUE(pack::writeWav(folder.path("audio/a.wav"), audio));
        d.groups = {groupOf("Float", {sampleOf(folder.path("audio/a.wav"))})};
        const std::string original = write(d, folder.path("Float.vrq"));
        if (c.patched)
        {
            pack::VrqContents contents;
            std::string error;
            ASSERT_TRUE(pack::readVrqContents(original, contents, error)) << error;
            auto bytes = testfiles::readFile(original);
            // The first two float values at the sound's framesPosition, as read by
            // readVrqContents, are overwritten with values no integer of the source width gives
            // back. The unpacker must round them and say so in a note.
            const float odd[] = {1.0e-10f, -0.0f};
            std::memcpy(&bytes[static_cast<size_t>(contents.sounds.at(0).framesPosition)], odd, sizeof odd);
            ASSERT_TRUE(testfiles::writeFile(original, bytes));
        }
        std::vector<std::string> notes;
        std::string error;
        ASSERT_TRUE(pack::unpackInstrument(original, folder.path("out"), notes, error)) << error;
        const auto wav = testfiles::readFile(folder.path("out/audio/a.wav"));
        // The size check makes sure byte 34 exists before it is read. In a WAV whose fmt chunk
        // comes first, that byte is the low byte of bits per sample.
        ASSERT_GT(wav.size(), 36u);
        EXPECT_EQ(wav[34], c.wavBits);
        EXPECT_EQ(notes.size(), c.patched ? 1u : 0u);
        if (c.patched)
        {
            EXPECT_NE(notes.at(0).find("rounded"), std::string::npos) << notes[0];
        }
    }
}

TEST(Unpack, DamagedFilesAreRefusedAndLeaveNoFolder)
{
    const TempFolder folder;
    pack::InstrumentDescription d;
    d.audioEmbedded = true;
    d.groups = {groupOf("Keys", {sampleOf(rampWav(folder, "a.wav"))})};
    const std::vector<uint8_t> whole = testfiles::readFile(write(d, folder.path("whole.vrq")));
    pack::VrqContents contents;
    std::string error;
    ASSERT_TRUE(pack::readVrqContents(folder.path("whole.vrq"), contents, error)) << error;
    // The case "float values in a 16-bit instrument" writes 4 at this offset, 24 bytes before the
    // sound's frames. Its expected error shows these bytes hold the value width the unpacker
    // checks.
    const auto entry = static_cast<size_t>(contents.sounds.at(0).framesPosition) - 24;

    // cut keeps only the first size bytes. patched copies the whole file and overwrites bytes
    // starting at the given offset.
    const auto cut = [&](size_t size)
    { return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)); };
    const auto patched = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> copy = whole;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<long>(at));
        return copy;
    };
    // This is the offset the "face size beyond the file" case patches, just past the magic,
    // version, name, vendor and instrument record. Cutting ten bytes beyond it must end inside the
    // layout.
    const size_t faceSize =
        4 + 4 + 1 + d.name.size() + 1 + d.vendor.size() + 1 + sizeof(InstrumentRecord) + 1;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* what;
    };
    const Case cases[] = {
        {"another magic", patched(0, {'V', 'R', 'X', ' '}), "not an instrument file"},
        {"a newer version", patched(4, {241, 0, 0, 0}), "newer"},
        {"cut in the header", cut(20), "ends inside"},
        {"cut in the layout", cut(faceSize + 10), "ends inside the layout"},
        {"cut in an embedded sound", cut(entry + 100), "does not lie inside the file"},
        {"cut in the last record", cut(whole.size() - 1), "ends inside a sample's settings"},
        {"a face size beyond the file", patched(faceSize, {0, 0, 0, 0x10}), "face picture"},
        {"float values in a 16-bit instrument", patched(entry, {4, 0, 0, 0}), "4-byte values"},
    };
    // Each damaged file gets its own work folder. The unpack must fail with the expected text,
    // create no "out" folder and leave no ".partial-" entry in the work folder.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TempFolder work;
        ASSERT_TRUE(testfiles::writeFile(work.path("damaged.vrq"), c.bytes));
        std::vector<std::string> notes;
        // error is shared with the readVrqContents call above and with earlier cases, so it is
        // cleared before each search for the expected text.
        error.clear();
        EXPECT_FALSE(pack::unpackInstrument(work.path("damaged.vrq"), work.path("out"), notes, error));
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(work.path("out")));
        EXPECT_TRUE(partialLeftovers(work.path()).empty());
    }
}

TEST(Unpack, OnlyANewOrEmptyFolderIsWrittenInto)
{
    const TempFolder folder;
    pack::InstrumentDescription d;
    d.audioEmbedded = true;
    d.groups = {groupOf("Keys", {sampleOf(rampWav(folder, "a.wav"))})};
    const std::string instrument = write(d, folder.path("i.vrq"));
    ASSERT_TRUE(packtest::writeText(folder.path("full/keep.txt"), "mine"));
    fs::create_directories(folder.path("empty"));

    std::vector<std::string> notes;
    std::string error;
    // A folder that already holds a file is refused, and the file in it is left unchanged.
    EXPECT_FALSE(pack::unpackInstrument(instrument, folder.path("full"), notes, error));
    EXPECT_NE(error.find("not an empty folder"), std::string::npos) << error;
    EXPECT_EQ(packtest::readText(folder.path("full/keep.txt")), "mine");
    EXPECT_FALSE(fs::exists(folder.path("full/instrument.txt")));
    // A path that names an existing file is refused as well.
    EXPECT_FALSE(pack::unpackInstrument(instrument, folder.path("i.vrq"), notes, error))
        << "a file is no folder";

    // An existing empty folder is accepted. A folder that does not exist yet, however deep, is
    // created.
    EXPECT_TRUE(pack::unpackInstrument(instrument, folder.path("empty"), notes, error)) << error;
    EXPECT_TRUE(fs::exists(folder.path("empty/instrument.txt")));
    EXPECT_TRUE(pack::unpackInstrument(instrument, folder.path("new/deeper"), notes, error)) << error;
    // Only the top folder is searched for ".partial-" leftovers.
    EXPECT_TRUE(partialLeftovers(folder.path()).empty());
}

// A key such as "../../x.wav" or "C:\x.wav" names a file inside the folder; no key leads out of it.
TEST(Unpack, EmbeddedAudioIsWrittenInsideTheFolderWhateverItsKey)
{
    const TempFolder folder;
    pack::InstrumentDescription d;
    d.audioEmbedded = true;
    const std::string wav = rampWav(folder, "a.wav");
    auto group = groupOf("Keys", {});
    for (const char* key : {"../../escape.wav", "/etc/absolute.wav", "C:\\Lib\\drive.WAV", "..",
                            "dir/../twice.wav", "dir/./Twice.wav", "noextension", "line\nbreak.wav"})
    {
        group.samples.push_back(sampleOf(wav));
        group.samples.back().storedPath = key;
    }
    d.groups = {group};
    const std::string instrument = write(d, folder.path("src/i.vrq"));
    std::vector<std::string> notes;
    std::string error;
    // Unpacking into "out/un" means a file that escaped "un" would still lie under "out" and show
    // up in the recursive listing below.
    ASSERT_TRUE(pack::unpackInstrument(instrument, folder.path("out/un"), notes, error)) << error;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path("out")))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder.path("out")).generic_string());
    std::sort(files.begin(), files.end());
    // The list is sorted by bytes. Climbing parts, leading slashes and a drive are dropped,
    // backslashes become folders, and "dir/../twice.wav" becomes "dir/twice.wav".
    // "dir/./Twice.wav", which differs from it only in case, gets "-2". ".." becomes
    // "samples/sound-1.wav", a missing extension gets ".wav", and the line break becomes "_".
    const std::vector<std::string> expected = {
        "un/Lib/drive.WAV",    "un/dir/Twice-2.wav",     "un/dir/twice.wav", "un/escape.wav",
        "un/etc/absolute.wav", "un/instrument.txt",      "un/layout.xml",    "un/line_break.wav",
        "un/noextension.wav",  "un/samples/sound-1.wav",
    };
    EXPECT_EQ(files, expected);
    // The key with a line break cannot stand in a description line: the one that packs back differs.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("line breaks"), std::string::npos) << notes[0];
}
