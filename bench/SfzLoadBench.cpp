// Loading an SFZ instrument of 5,000 regions, each playing a small WAV file of its own (125 keys,
// five velocity layers, round robins of eight), three ways: built in memory from the SFZ file as the
// player loads it; imported as vornel-pack imports it (its audio embedded), written as an
// instrument file and that file loaded; and that instrument file loaded alone. Each figure is the
// best of three from a warm cache. The SFZ line's ratio= is its load over the import and load
// together, which it should not pass.
//
// The SFZ file and its samples (about 40 MiB) are made in a fresh folder of the temporary
// directory, removed at the end.

#include "BenchSupport.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "files/InstrumentFile.h"
#include "sfz/SfzImporter.h"
#include "sfz/SfzInstrumentLoader.h"
#include "tools/pack/InstrumentWriter.h"
#include "tools/pack/WavWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int keys = 125;
constexpr int layers = 5;
constexpr int roundRobins = 8;
constexpr int regions = keys * layers * roundRobins;
constexpr int soundFrames = 2048;
constexpr int attempts = 3;

// A folder of its own under the temporary directory, removed with what is in it.
class BenchFolder
{
public:
    BenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "vornel-bench-sfz-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    bool made() const { return !root.empty(); }
    fs::path path(const std::string& name) const { return root / name; }

private:
    fs::path root;
};

// A stereo 16-bit sound whose values differ from file to file.
pack::WavAudio soundOf(int index)
{
    pack::WavAudio audio;
    audio.channels = 2;
    audio.samples.resize(size_t{2} * soundFrames);
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 1u;
    for (int32_t& value : audio.samples)
    {
        state = state * 1664525u + 1013904223u;
        value = static_cast<int16_t>(state >> 20); // quiet noise
    }
    return audio;
}

// Writes the SFZ file and its samples; false with a message when it cannot.
bool makeSfz(const BenchFolder& folder, const fs::path& sfzPath)
{
    std::error_code error;
    fs::create_directories(folder.path("samples"), error);
    std::ofstream sfz(sfzPath);
    sfz << "<control> label=Bench SFZ\n<global> ampeg_release=0.3\n";
    int index = 0;
    for (int layer = 0; layer < layers; ++layer)
    {
        const int lowVelocity = 1 + layer * 127 / layers;
        const int highVelocity = (layer + 1) * 127 / layers;
        sfz << "<group> lovel=" << lowVelocity << " hivel=" << highVelocity << " seq_length=" << roundRobins
            << "\n";
        for (int key = 0; key < keys; ++key)
            for (int turn = 0; turn < roundRobins; ++turn, ++index)
            {
                const std::string name = "samples/s" + std::to_string(index) + ".wav";
                if (!pack::writeWav(folder.path(name).string(), soundOf(index)))
                {
                    std::fprintf(stderr, "bench sfz_load: cannot write %s\n", folder.path(name).c_str());
                    return false;
                }
                sfz << "<region> sample=" << name << " key=" << key << " seq_position=" << turn + 1 << "\n";
            }
    }
    return static_cast<bool>(sfz.flush());
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t samplesIn(const MInstrument& instrument)
{
    size_t samples = 0;
    for (const auto& group : instrument.groups)
        samples += group->samples.size();
    return samples;
}

// The samples the import makes of the regions (a region may take more than one).
size_t importedSamples = 0;

bool loadedWhole(bool loaded, const MInstrument& instrument, const std::string& what,
                 const std::string& error)
{
    if (loaded && samplesIn(instrument) == importedSamples)
        return true;
    std::fprintf(stderr, "bench sfz_load: %s loaded %zu of %zu samples %s\n", what.c_str(),
                 samplesIn(instrument), importedSamples, error.c_str());
    return false;
}

// Seconds to build the SFZ file in memory, or a negative number when it does not load whole.
double sfzSeconds(const fs::path& sfzPath)
{
    auto instrument = std::make_unique<MInstrument>();
    std::vector<std::string> notes;
    std::string error;
    const Clock::time_point start = Clock::now();
    const bool loaded = sfz::loadSfzInstrument(*instrument, sfzPath.string(), notes, error);
    const double seconds = secondsSince(start);
    return loadedWhole(loaded, *instrument, "the SFZ file", error) ? seconds : -1.0;
}

// Seconds to import the SFZ file and write it as an instrument file, as vornel-pack does.
double packSeconds(const fs::path& sfzPath, const fs::path& vrqPath)
{
    std::vector<std::string> notes;
    std::string error;
    sfz::InstrumentDescription description;
    const Clock::time_point start = Clock::now();
    const bool packed = sfz::importSfz(sfzPath.string(), true, description, notes, error) &&
                        pack::writeInstrument(description, vrqPath.string(), error);
    const double seconds = secondsSince(start);
    if (!packed)
    {
        std::fprintf(stderr, "bench sfz_load: cannot pack the SFZ file: %s\n", error.c_str());
        return -1.0;
    }
    importedSamples = 0;
    for (const sfz::GroupEntry& group : description.groups)
        importedSamples += group.samples.size();
    return seconds;
}

double vrqSeconds(const fs::path& vrqPath)
{
    auto instrument = std::make_unique<MInstrument>();
    const Clock::time_point start = Clock::now();
    const bool loaded = loadInstrumentFile(*instrument, vrqPath.string());
    const double seconds = secondsSince(start);
    return loadedWhole(loaded, *instrument, vrqPath.string(), {}) ? seconds : -1.0;
}

void runSfzLoadCases(const std::vector<int>&)
{
    const BenchFolder folder;
    const fs::path sfzPath = folder.path("bench.sfz");
    const fs::path vrqPath = folder.path("bench.vrq");
    if (!folder.made() || !makeSfz(folder, sfzPath))
    {
        bench::printLine("bench sfz_load: no SFZ file to load (see above)");
        return;
    }
    // The first attempts warm the cache.
    const double pack = bench::bestOf(attempts, [&] { return packSeconds(sfzPath, vrqPath); });
    const double vrq = bench::bestOf(attempts, [&] { return vrqSeconds(vrqPath); });
    const double sfz = bench::bestOf(attempts, [&] { return sfzSeconds(sfzPath); });
    if (pack < 0.0 || vrq < 0.0 || sfz < 0.0)
    {
        bench::printLine("bench sfz_load: a variant did not load (see above)");
        return;
    }
    std::error_code error;
    const double vrqMb = static_cast<double>(fs::file_size(vrqPath, error)) / (1 << 20);
    char line[320];
    std::snprintf(line, sizeof line,
                  "bench sfz_load instrument=sfz regions=%d samples=%zu load_seconds=%.3f "
                  "pack_and_load_seconds=%.3f ratio=%.2f",
                  regions, importedSamples, sfz, pack + vrq, sfz / (pack + vrq));
    bench::printLine(line);
    std::snprintf(line, sizeof line,
                  "bench sfz_load instrument=pack+vrq regions=%d pack_seconds=%.3f load_seconds=%.3f "
                  "total_seconds=%.3f",
                  regions, pack, vrq, pack + vrq);
    bench::printLine(line);
    std::snprintf(line, sizeof line,
                  "bench sfz_load instrument=vrq regions=%d file_mb=%.1f load_seconds=%.3f", regions, vrqMb,
                  vrq);
    bench::printLine(line);
}

const bench::Registration registration("sfz_load", runSfzLoadCases);
} // namespace
