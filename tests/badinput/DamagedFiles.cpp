/*
 * Builds the bad-input table. A Table names each case's file B000.vrq upward and records a case
 * only when its file could be made. addDamagedInstruments writes one good embedded instrument and
 * finds its fields through marker texts. From those bytes it derives truncated copies and copies
 * with overwritten counts and sizes. addHostileWavs writes instruments that refer on disk to one
 * good WAV file and one spoiled one, and writeDamagedFiles adds paths that are not regular files
 * at all. All cases share one folder, and their sounds go under its sounds subfolder.
 */
#include "DamagedFiles.h"

#include "support/FileBuilders.h"

#include "engine/Records.h"
#include "files/MEmbeddedSoundFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace badinput
{
namespace
{
namespace fs = std::filesystem;
using testfiles::Bytes;

// Length of every test tone in frames; a stereo tone holds twice as many samples.
constexpr int toneFrames = 4000;

pack::WavAudio tone(int16_t level, int channels = 1)
{
    pack::WavAudio audio;
    audio.channels = channels;
    // Every sample holds the same value, so tone(4000, 2) is 8000 samples of 4000.
    audio.samples.assign(static_cast<size_t>(toneFrames * channels), level);
    return audio;
}

// The good instrument with markers in its texts, so that the fields that follow them can be found.
constexpr const char* damagedName = "Damaged Keys";

pack::InstrumentDescription markedInstrument(const std::vector<std::string>& wavs, bool embedded,
                                             const char* name = damagedName)
{
    pack::InstrumentDescription instrument = testfiles::instrumentOf({wavs}, embedded);
    instrument.name = name;
    instrument.vendor = "Tester";
    instrument.extraText = "ExtraMark";
    instrument.list = {"ListMark"};
    instrument.groups[0].name = "GroupMark";
    instrument.record.diskStreaming = instrument.record.storedDiskStreaming = 0;
    return instrument;
}

// Where the fields of an embedded instrument written by markedInstrument lie.
struct Fields
{
    // Each offset is found from a marker text and assumes the builder's layout. The instrument
    // record follows the vendor text's terminating zero, and a 4-byte list count precedes the
    // first list entry. The group count follows that entry, the sample count follows the group
    // record, and the first sample's path follows the sample count. If "ListMark" starts at 300,
    // listCount is 296 and groupCount is 309.
    explicit Fields(const std::vector<uint8_t>& bytes)
    {
        name = static_cast<size_t>(testfiles::find(bytes, damagedName));
        instrumentRecord = static_cast<size_t>(testfiles::find(bytes, "Tester")) + std::strlen("Tester") + 1;
        faceSize = static_cast<size_t>(testfiles::find(bytes, "ExtraMark")) + std::strlen("ExtraMark") + 1;
        const auto list = static_cast<size_t>(testfiles::find(bytes, "ListMark"));
        listCount = list - 4;
        groupCount = list + std::strlen("ListMark") + 1;
        groupRecord = static_cast<size_t>(testfiles::find(bytes, "GroupMark")) + std::strlen("GroupMark") + 1;
        sampleCount = groupRecord + sizeof(GroupRecord);
        samplePath = sampleCount + 4;
        // The path's length is read from the bytes themselves, so the embedded header is found
        // wherever that path ends.
        embeddedHeader =
            samplePath + std::strlen(reinterpret_cast<const char*>(bytes.data() + samplePath)) + 1;
    }

    // Byte offsets into the base file, one per field that a case cuts into or overwrites.
    size_t name, instrumentRecord, faceSize, listCount, groupCount, groupRecord, sampleCount, samplePath,
        embeddedHeader;
};

// bytes is taken by value, so each case changes its own copy of the base; the value is copied in
// host byte order.
template <typename T>
std::vector<uint8_t> withValue(std::vector<uint8_t> bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

std::vector<uint8_t> cut(const std::vector<uint8_t>& bytes, size_t length)
{
    // A length past the end keeps the whole file instead of reading beyond it.
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size()))};
}

class Table
{
public:
    explicit Table(const std::string& path) : folder(path) {}

    std::string nextPath()
    {
        // Names follow the count of recorded cases, so a failed write leaves its name for the next
        // case. With 12 cases recorded, the next path is B012.vrq, as long as "Good.vrq".
        char name[16];
        std::snprintf(name, sizeof name, "B%03zu.vrq", cases.size());
        return (fs::path(folder) / name).string();
    }

    void addBytes(const std::string& what, const std::vector<uint8_t>& bytes, Outcome outcome)
    {
        const std::string path = nextPath();
        // A case is recorded only when its bytes reach the disk.
        if (testfiles::writeFile(path, bytes))
            cases.push_back({what, path, outcome});
    }

    // An instrument that is not a file: make(path) puts it there.
    void addMade(const std::string& what, const std::function<bool(const std::string&)>& make)
    {
        const std::string path = nextPath();
        if (make(path))
            cases.push_back({what, path, Outcome::fails});
    }

    // An instrument playing the good tone and a WAV file that damage(path) then spoils.
    void addHostileWav(const std::string& what, const std::function<bool(const std::string&)>& damage)
    {
        const std::string good = sound("good.wav");
        // The hostile file's name carries the case count, so each case spoils a WAV file of its
        // own.
        const std::string hostile = sound("hostile-" + std::to_string(cases.size()) + ".wav");
        if (!pack::writeWav(hostile, tone(4000)))
            return;
        const std::string path = nextPath();
        std::string error;
        // damage runs only after writeInstrument succeeds, so the instrument was written while its
        // WAV was still whole; the instrument is not embedded and so refers to the spoiled file on
        // disk.
        if (pack::writeInstrument(markedInstrument({good, hostile}, false), path, error) && damage(hostile))
            cases.push_back({what + " (a WAV file)", path, Outcome::failsOrPlays});
    }

    std::string sound(const std::string& name)
    {
        const std::string path = (fs::path(folder) / "sounds" / name).string();
        // The sound is written once and shared afterwards; its level of 8000 differs from the 4000
        // a hostile file starts with.
        if (!fs::exists(path))
        {
            fs::create_directories(fs::path(path).parent_path());
            pack::writeWav(path, tone(8000));
        }
        return path;
    }

    std::string folder;
    std::vector<DamagedFile> cases;
};

bool makeFifo(const std::string& path)
{
    // mkfifo, symlink and create_directory do not replace an existing entry, so each maker removes
    // whatever is at path first.
    fs::remove(path);
    return mkfifo(path.c_str(), 0644) == 0;
}

bool makeLinkToItself(const std::string& path)
{
    fs::remove(path);
    // The target is the link's own file name, relative to its folder, so resolving it leads back
    // to the link.
    return symlink(fs::path(path).filename().c_str(), path.c_str()) == 0;
}

// The tests run as root, whom no permission keeps from reading a file: a file that opens but
// fails every read (the process's own memory file, whose first page is never mapped) stands in
// for an unreadable one.
bool makeUnreadable(const std::string& path)
{
    fs::remove(path);
    return symlink("/proc/self/mem", path.c_str()) == 0;
}

bool makeFolder(const std::string& path)
{
    fs::remove(path);
    return fs::create_directory(path);
}

bool writeWave(const std::string& path, const std::vector<std::vector<uint8_t>>& chunks,
               int64_t riffSize = -1)
{
    // riffSize is passed on unchanged: the "RIFF size of 0" case gives 0 and every other case
    // gives -1.
    return testfiles::writeFile(path, testfiles::riffWave(chunks, riffSize));
}

std::vector<uint8_t> pcm(size_t bytes)
{
    // Filler bytes of one constant value for the data and short chunks.
    return std::vector<uint8_t>(bytes, 0x40);
}

void addDamagedInstruments(Table& table)
{
    std::string error;
    const std::string source = table.folder + "/sounds/base.vrq";
    // This call also creates the sounds folder, which base.vrq is written into on the next line.
    const std::string second = table.sound("second.wav");
    if (!pack::writeInstrument(markedInstrument({table.sound("good.wav"), second}, true), source, error))
        return;
    // Only the bytes are kept; the temporary file goes, so it does not become a case of its own.
    const std::vector<uint8_t> base = testfiles::readFile(source);
    fs::remove(source);
    const Fields at(base);
    const size_t size = base.size();

    // Each length ends inside a field: at.name + 3, for example, keeps just three bytes of the
    // name.
    const struct
    {
        const char* what;
        size_t length;
    } cuts[] = {
        {"an empty file", 0},
        {"the magic alone", 4},
        {"cut in the name", at.name + 3},
        {"cut in the instrument record", at.instrumentRecord + sizeof(InstrumentRecord) / 2},
        {"cut in the face picture's size", at.faceSize + 2},
        {"cut in the group count", at.groupCount + 1},
        {"cut in the group record", at.groupRecord + sizeof(GroupRecord) / 2},
        {"cut in the sample path", at.samplePath + 2},
        {"cut in the embedded sound's header", at.embeddedHeader + 10},
        {"cut in the embedded audio", at.embeddedHeader + sizeof(EmbeddedSoundHeader) + 100},
        {"cut in the last sample record", size - sizeof(SampleRecord) / 2},
        {"the last byte missing", size - 1},
    };
    // Only the two cuts that end inside a count are allowed to load empty; every other cut must
    // fail.
    for (const auto& c : cuts)
        table.addBytes(c.what, cut(base, c.length),
                       c.length == at.faceSize + 2 || c.length == at.groupCount + 1
                           ? Outcome::failsOrLoadsEmpty
                           : Outcome::fails);

    // The byte count from the face picture's size field to the end of the file, written as the
    // picture's size. A 5000-byte file whose size field starts at 1200 gets a picture size of
    // 3800.
    const int32_t remaining = static_cast<int32_t>(size - at.faceSize);
    // Each case overwrites one count, size or header field in a copy of the base and keeps the
    // file's length. The version lies at offset 4, right after the 4-byte magic. The last case
    // instead replaces the name, and everything after it, with 5000 letters.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        Outcome outcome;
    } sizes[] = {
        {"a face picture of 2 GB", withValue(base, at.faceSize, INT32_MAX), Outcome::fails},
        {"a face picture of -1 bytes", withValue(base, at.faceSize, int32_t{-1}), Outcome::fails},
        {"a face picture one byte longer than the file", withValue(base, at.faceSize, remaining),
         Outcome::fails},
        {"two billion list entries", withValue(base, at.listCount, INT32_MAX), Outcome::failsOrLoadsEmpty},
        {"-5 list entries", withValue(base, at.listCount, int32_t{-5}), Outcome::failsOrPlays},
        {"two billion groups", withValue(base, at.groupCount, INT32_MAX), Outcome::fails},
        {"-1 groups", withValue(base, at.groupCount, int32_t{-1}), Outcome::failsOrPlays},
        {"two billion samples", withValue(base, at.sampleCount, INT32_MAX), Outcome::fails},
        {"-7 samples", withValue(base, at.sampleCount, int32_t{-7}), Outcome::failsOrPlays},
        {"an embedded sound of 2^60 frames",
         withValue(base, at.embeddedHeader + offsetof(EmbeddedSoundHeader, frames), int64_t{1} << 60),
         Outcome::failsOrPlays},
        {"an embedded sound of -1 frames",
         withValue(base, at.embeddedHeader + offsetof(EmbeddedSoundHeader, frames), int64_t{-1}),
         Outcome::failsOrPlays},
        {"an embedded sound of no channels",
         withValue(base, at.embeddedHeader + offsetof(EmbeddedSoundHeader, channels), int32_t{0}),
         Outcome::failsOrPlays},
        {"an embedded sound of 100000 channels",
         withValue(base, at.embeddedHeader + offsetof(EmbeddedSoundHeader, channels), int32_t{100000}),
         Outcome::failsOrPlays},
        {"an embedded sound of 3-byte values",
         withValue(base, at.embeddedHeader + offsetof(EmbeddedSoundHeader, bytesPerSample), int32_t{3}),
         Outcome::failsOrPlays},
        {"an embedded sound at -44100 Hz",
         withValue(base, at.embeddedHeader + offsetof(EmbeddedSoundHeader, sampleRate), int32_t{-44100}),
         Outcome::failsOrPlays},
        {"a format version from the future", withValue(base, 4, int32_t{0x7FFF}), Outcome::fails},
        {"a name with no end", Bytes().append(cut(base, at.name)).text(std::string(5000, 'A')).data,
         Outcome::fails},
    };
    // Order matters only for numbering: each case takes the next free B name.
    for (const auto& s : sizes)
        table.addBytes(s.what, s.bytes, s.outcome);
}

void addHostileWavs(Table& table)
{
    using testfiles::chunk;
    using testfiles::fmtChunk;
    // Chunks are written in list order, so "the data before the format" puts the data chunk first.
    // A third argument to chunk declares a size in place of the real one, as 0xFFFFFFF0 over 100
    // bytes.
    const struct
    {
        const char* what;
        std::vector<std::vector<uint8_t>> chunks;
        int64_t riffSize;
    } waves[] = {
        {"a data chunk of 4 GB holding 100 bytes",
         {fmtChunk(1, 16), chunk("data", pcm(100), 0xFFFFFFF0)},
         -1},
        {"no channels", {fmtChunk(0, 16), chunk("data", pcm(400))}, -1},
        {"65535 channels", {fmtChunk(65535, 16), chunk("data", pcm(400))}, -1},
        {"0-bit values", {fmtChunk(1, 0), chunk("data", pcm(400))}, -1},
        {"13-bit values", {fmtChunk(1, 13), chunk("data", pcm(400))}, -1},
        {"frames of no bytes", {fmtChunk(2, 16, 0), chunk("data", pcm(400))}, -1},
        {"16-bit floating-point values", {fmtChunk(1, 16, -1, 16, 3), chunk("data", pcm(400))}, -1},
        {"an extensible format without its extension",
         {fmtChunk(1, 16, -1, 16, 0xFFFE), chunk("data", pcm(400))},
         -1},
        {"a sample rate of 0", {fmtChunk(1, 16, -1, 16, 1, 0), chunk("data", pcm(400))}, -1},
        {"no format chunk", {chunk("data", pcm(400))}, -1},
        {"the data before the format", {chunk("data", pcm(400)), fmtChunk(1, 16)}, -1},
        {"a chunk reaching 4 GB past the end",
         {fmtChunk(1, 16), chunk("LIST", pcm(8), 0xFFFFFFF0), chunk("data", pcm(400))},
         -1},
        {"loops past the end and backwards",
         {fmtChunk(1, 16), chunk("data", pcm(400)),
          testfiles::smplChunk(60, {{100000, 200000}, {150, 20}, {0, 0xFFFFFFFF}})},
         -1},
        {"a RIFF size of 0", {fmtChunk(1, 16), chunk("data", pcm(400))}, 0},
        {"a format chunk of 2 bytes", {chunk("fmt ", pcm(2)), chunk("data", pcm(400))}, -1},
    };
    for (const auto& w : waves)
        table.addHostileWav(w.what,
                            [&](const std::string& path) { return writeWave(path, w.chunks, w.riffSize); });
    // From here, the spoiled file is an empty file or an entry that is not a regular file, made in
    // place of the hostile WAV.
    table.addHostileWav("an empty file",
                        [](const std::string& path) { return testfiles::writeFile(path, {}); });
    table.addHostileWav("a FIFO", makeFifo);
    table.addHostileWav("a link to itself", makeLinkToItself);
    table.addHostileWav("a file whose reads fail", makeUnreadable);
    table.addHostileWav("a folder", makeFolder);
}
} // namespace

bool writeGoodInstrument(const std::string& path, const char* name)
{
    const std::string wav = path + ".wav";
    // With goodLevel 0.25 the tone's level is 8191: 0.25 × 32767 = 8191.75, truncated by the cast.
    if (!pack::writeWav(wav, tone(static_cast<int16_t>(goodLevel * 32767.0f))))
        return false;
    std::string error;
    const bool written = pack::writeInstrument(markedInstrument({wav}, true, name), path, error);
    // Because the audio is embedded, the WAV is needed only while writing, and it is removed
    // whether or not the write succeeded.
    fs::remove(wav);
    return written;
}

std::vector<DamagedFile> writeDamagedFiles(const std::string& folder)
{
    // The order of the calls fixes the numbering: damaged instruments first, then hostile WAVs,
    // then the made cases.
    Table table(folder);
    addDamagedInstruments(table);
    addHostileWavs(table);
    table.addMade("a FIFO", makeFifo);
    table.addMade("a link to itself", makeLinkToItself);
    table.addMade("a file whose reads fail", makeUnreadable);
    table.addMade("a folder", makeFolder);
    // symlink succeeds even though the target does not exist, leaving a dangling link.
    table.addMade("a link to nothing",
                  [](const std::string& path) { return symlink("nowhere/at/all.vrq", path.c_str()) == 0; });
    return table.cases;
}
} // namespace badinput
