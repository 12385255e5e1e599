// Loading instruments: a streamed one of 2,000 samples, each holding a 64 KiB head in memory, and an
// embedded one of 1 GiB, loaded whole. Each line gives load_seconds= (loadInstrumentFile, the best
// of three from a warm cache) beside read_floor_seconds=: the best of three plain reads of the same
// bytes from the same warm cache into one buffer used over again (for the streamed instrument, each
// WAV file opened, its header and head read in one read, closed). Since a load must put what it
// reads into memory it has not touched before, new_memory_floor_seconds= reads the same into newly
// allocated memory: on a virtual machine the faults of its pages may cost far more than the reads.
// A last line plays an instrument in 64-frame blocks paced against the wall clock while another
// thread loads both, and counts the blocks that missed their deadline.
//
// The files are made once in a scratch folder of the temporary directory (about 1.2 GiB) and kept
// for later runs.

#include "BenchSupport.h"
#include "LoopedSound.h"
#include "PacedBlocks.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"
#include "tools/pack/InstrumentWriter.h"
#include "tools/pack/WavWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int streamedSamples = 2000;
constexpr int32_t headFrames = 16384; // 64 KiB of stereo 16-bit frames
constexpr uint64_t streamedFrames = 24000;
constexpr int embeddedSounds = 16;
constexpr uint64_t embeddedFrames = uint64_t{1} << 24; // 64 MiB of stereo 16-bit frames each
constexpr int attempts = 3;
constexpr int playingVoices = 256;
constexpr int pacedBlockSize = 64;
constexpr double longestPlaySeconds = 120.0;
constexpr uintmax_t spaceNeeded = uintmax_t{3} << 30;

fs::path scratchFolder()
{
    return fs::temp_directory_path() / "vornel-bench-load";
}

// A stereo 16-bit WAV file of the given frames, written in pieces; every file's values differ.
bool writeSound(const fs::path& path, uint64_t frames, uint32_t seed)
{
    pack::WavAudio format;
    format.channels = 2;
    format.sampleRate = static_cast<int32_t>(bench::sampleRate);
    const std::vector<uint8_t> header = pack::wavHeader(format, frames);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = !header.empty() && std::fwrite(header.data(), 1, header.size(), file) == header.size();
    std::vector<int16_t> piece(2 * 65536);
    uint32_t state = seed * 2654435761u + 1u;
    for (uint64_t done = 0; written && done < frames;)
    {
        const uint64_t count = std::min<uint64_t>(frames - done, piece.size() / 2);
        for (uint64_t i = 0; i < 2 * count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            piece[i] = static_cast<int16_t>(state >> 20); // quiet noise
        }
        written = std::fwrite(piece.data(), 4, count, file) == count;
        done += count;
    }
    return std::fclose(file) == 0 && written;
}

// Writes the instrument of these sounds, one sample per sound on the keys in turn.
bool writeInstrument(const fs::path& path, const std::vector<std::string>& sounds, bool embedded)
{
    pack::InstrumentDescription description;
    description.audioEmbedded = embedded;
    description.name = embedded ? "Bench embedded" : "Bench streamed";
    InstrumentRecord& r = description.record;
    r.streamBufferFrames = r.storedStreamBufferFrames = headFrames;
    r.diskStreaming = r.storedDiskStreaming = embedded ? 0 : 1;
    r.sixteenBit = r.storedSixteenBit = 1;
    pack::GroupEntry group{"all", pack::defaultGroupRecord(), {}};
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        pack::SampleEntry entry{sounds[i], {}};
        if (!pack::sampleRecordForSound(sounds[i], entry.record))
            return false;
        entry.record.keyLow = entry.record.keyHigh = static_cast<int32_t>(i % 128);
        group.samples.push_back(std::move(entry));
    }
    description.groups.push_back(std::move(group));
    std::string error;
    if (!pack::writeInstrument(description, path.string(), error))
    {
        std::fprintf(stderr, "bench load: %s\n", error.c_str());
        return false;
    }
    return true;
}

struct Instruments
{
    fs::path streamed;
    std::vector<std::string> streamedSounds;
    fs::path embedded;
};

// Makes what is missing of the two instruments; false with a message when it cannot.
bool makeInstruments(Instruments& made)
{
    const fs::path folder = scratchFolder();
    std::error_code error;
    fs::create_directories(folder / "streamed", error);
    made.streamed = folder / "streamed.vrq";
    made.embedded = folder / "embedded.vrq";
    for (int i = 0; i < streamedSamples; ++i)
        made.streamedSounds.push_back((folder / "streamed" / ("s" + std::to_string(i) + ".wav")).string());
    if (fs::exists(made.streamed) && fs::exists(made.embedded))
        return true;

    if (fs::space(folder, error).available < spaceNeeded)
    {
        std::fprintf(stderr, "bench load: less than 3 GiB free in %s\n", folder.c_str());
        return false;
    }
    if (!fs::exists(made.streamed))
    {
        for (int i = 0; i < streamedSamples; ++i)
            if (!writeSound(made.streamedSounds[static_cast<size_t>(i)], streamedFrames,
                            static_cast<uint32_t>(i)))
                return false;
        if (!writeInstrument(made.streamed, made.streamedSounds, false))
            return false;
    }
    if (!fs::exists(made.embedded))
    {
        // The embedded sounds live in the instrument only; their WAV files go once it is written.
        const fs::path parts = folder / "embedded-parts";
        fs::create_directories(parts, error);
        std::vector<std::string> sounds;
        for (int i = 0; i < embeddedSounds; ++i)
        {
            sounds.push_back((parts / ("e" + std::to_string(i) + ".wav")).string());
            if (!writeSound(sounds.back(), embeddedFrames, static_cast<uint32_t>(streamedSamples + i)))
                return false;
        }
        const bool written = writeInstrument(made.embedded, sounds, true);
        fs::remove_all(parts, error);
        if (!written)
            return false;
    }
    return true;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds to load the instrument, or a negative number when it does not load whole.
double loadSeconds(const fs::path& path, int expectedSamples)
{
    auto instrument = std::make_unique<MInstrument>();
    const Clock::time_point start = Clock::now();
    const bool loaded = loadInstrumentFile(*instrument, path.string());
    const double seconds = secondsSince(start);
    size_t samples = 0;
    for (const auto& group : instrument->groups)
        samples += group->samples.size();
    if (!loaded || samples != static_cast<size_t>(expectedSamples))
    {
        std::fprintf(stderr, "bench load: %s loaded %zu of %d samples\n", path.c_str(), samples,
                     expectedSamples);
        return -1.0;
    }
    return seconds;
}

// Where a floor's reads go: one buffer used over again, or new memory for every file, kept until
// the measurement ends.
class ReadTarget
{
public:
    ReadTarget(bool newMemory, size_t reusedBytes) : fresh(newMemory)
    {
        if (!fresh)
            reused = std::make_unique<uint8_t[]>(reusedBytes); // touched once, before any measurement
    }

    // Room for size bytes of the next file, pieceBytes of which are read at a time.
    uint8_t* placeFor(size_t size)
    {
        if (!fresh)
            return reused.get();
        held.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
        return held.back().get();
    }

    bool advances() const { return fresh; }

private:
    const bool fresh;
    std::unique_ptr<uint8_t[]> reused;
    std::vector<std::unique_ptr<uint8_t[]>> held;
};

constexpr size_t pieceBytes = size_t{8} << 20;

// Reads size bytes from the start of the file into the target.
bool readInto(const std::string& path, size_t size, ReadTarget& target)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t* place = target.placeFor(size);
    size_t done = 0;
    while (done < size)
    {
        const size_t wanted = std::min(pieceBytes, size - done);
        const ssize_t got = ::read(fd, target.advances() ? place + done : place, wanted);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    return done == size;
}

size_t streamedReadBytes()
{
    pack::WavAudio format;
    format.channels = 2;
    return pack::wavHeader(format, streamedFrames).size() + headFrames * size_t{4};
}

double streamedFloorSeconds(const Instruments& instruments, bool newMemory)
{
    const size_t bytes = streamedReadBytes();
    ReadTarget target(newMemory, bytes);
    const Clock::time_point start = Clock::now();
    for (const std::string& sound : instruments.streamedSounds)
        if (!readInto(sound, bytes, target))
            return -1.0;
    return secondsSince(start);
}

double embeddedFloorSeconds(const Instruments& instruments, bool newMemory)
{
    std::error_code error;
    const auto size = static_cast<size_t>(fs::file_size(instruments.embedded, error));
    ReadTarget target(newMemory, pieceBytes);
    const Clock::time_point start = Clock::now();
    if (error || !readInto(instruments.embedded.string(), size, target))
        return -1.0;
    return secondsSince(start);
}

void printLoad(const char* kind, int samples, const fs::path& path, double load, double floor,
               double newMemory)
{
    std::error_code error;
    char line[360];
    std::snprintf(
        line, sizeof line,
        "bench load instrument=%s samples=%d file_mb=%.1f load_seconds=%.3f read_floor_seconds=%.3f "
        "ratio=%.2f new_memory_floor_seconds=%.3f",
        kind, samples, static_cast<double>(fs::file_size(path, error)) / (1 << 20), load, floor,
        floor > 0.0 ? load / floor : 0.0, newMemory);
    bench::printLine(line);
}

// The looped sound on playingVoices keys, in memory, as the memory cases play it.
void prepareThePlayer(MInstrument& instrument, const bench::LoopedSound& sound)
{
    instrument.record.diskStreaming = 0;
    instrument.record.polyphony = playingVoices;
    instrument.record.interpolation = interpolationHigh;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);
    instrument.groups[0]->addSample(bench::loopedStereoSample(instrument, sound));
}

void playWhileLoading(const Instruments& instruments)
{
    const bench::LoopedSound sound = bench::makeLoopedSound();
    MInstrument player;
    prepareThePlayer(player, sound);
    for (int i = 0; i < playingVoices; ++i)
        player.postMidiEvent(0x90, 0, bench::sustainedKey(i), 100, 0);

    std::atomic<bool> loading{true};
    std::atomic<double> loadingSeconds{0.0};
    std::thread loader;
    bench::OutputBuffers outputs(pacedBlockSize);
    const auto render = [&]
    { player.renderBlock(outputs.channels(), bench::outputChannels, pacedBlockSize); };
    const auto whileLoading = [&](long b)
    {
        // The loads start once the notes sound.
        if (b == 1)
        {
            loader = std::thread(
                [&]
                {
                    const Clock::time_point start = Clock::now();
                    loadSeconds(instruments.embedded, embeddedSounds);
                    loadSeconds(instruments.streamed, streamedSamples);
                    loadingSeconds = secondsSince(start);
                    loading = false;
                });
        }
        return b <= 1 || loading.load();
    };
    const auto maxBlocks = static_cast<long>(longestPlaySeconds * bench::sampleRate / pacedBlockSize);
    const bench::PacedRun run =
        bench::renderPaced(pacedBlockSize, bench::sampleRate, maxBlocks, whileLoading, render);
    if (loader.joinable())
        loader.join();

    char line[320];
    std::snprintf(
        line, sizeof line,
        "bench load_while_playing voices=%d interpolation=High loaded=embedded+streamed load_seconds=%.3f "
        "blocks=%ld missed_deadlines=%ld render_p99_ms=%.3f budget_ms=%.3f over_half_budget=%ld "
        "late_blocks=%ld audio_thread=%s",
        playingVoices, loadingSeconds.load(), run.blocks, run.missedDeadlines, run.renderP99Seconds * 1e3,
        1e3 * pacedBlockSize / static_cast<double>(bench::sampleRate), run.overHalfBudget, run.lateBlocks,
        run.realtime ? "realtime" : "normal");
    bench::printLine(line);
}

void runLoadCases(const std::vector<int>&)
{
    Instruments instruments;
    if (!makeInstruments(instruments))
    {
        bench::printLine("bench load: no instruments to load (see above)");
        return;
    }
    // The first loads warm the cache; each figure is the best of its attempts.
    printLoad("streamed", streamedSamples, instruments.streamed,
              bench::bestOf(attempts, [&] { return loadSeconds(instruments.streamed, streamedSamples); }),
              bench::bestOf(attempts, [&] { return streamedFloorSeconds(instruments, false); }),
              bench::bestOf(attempts, [&] { return streamedFloorSeconds(instruments, true); }));
    printLoad("embedded", embeddedSounds, instruments.embedded,
              bench::bestOf(attempts, [&] { return loadSeconds(instruments.embedded, embeddedSounds); }),
              bench::bestOf(attempts, [&] { return embeddedFloorSeconds(instruments, false); }),
              bench::bestOf(attempts, [&] { return embeddedFloorSeconds(instruments, true); }));
    playWhileLoading(instruments);
}

const bench::Registration registration("load", runLoadCases);
} // namespace
