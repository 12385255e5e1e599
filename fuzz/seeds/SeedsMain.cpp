// vornel-fuzz-seeds: writes the seed inputs of every fuzz target, one folder per target.
//
//   vornel-fuzz-seeds OUTPUT_FOLDER
//
// run-fuzz.sh merges them into the corpus in the repository, which keeps only the seeds that
// reach code the corpus does not reach yet.

#include "Seeds.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

SeedFolder::SeedFolder(std::string folderPath) : folder(std::move(folderPath))
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    failed = static_cast<bool>(error);
}

void SeedFolder::add(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(std::filesystem::path(folder) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out)
        ++written;
    else
        failed = true;
}

void SeedFolder::add(const std::string& name, const std::string& text)
{
    add(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vornel-fuzz-seeds OUTPUT_FOLDER\n");
        return 2;
    }
    // The layout and state seeds need JUCE's message system, never a display.
    setenv("DISPLAY", ":none", 1);
    const juce::ScopedJuceInitialiser_GUI juce;

    const std::pair<const char*, std::function<void(SeedFolder&)>> targets[] = {
        {"instrument", writeInstrumentSeeds},
        {"wav", writeWavSeeds},
        {"embedded", writeEmbeddedSeeds},
        {"pack", writePackSeeds},
        {"midi", writeMidiSeeds},
        {"layout", writeLayoutSeeds},
        {"state", writeStateSeeds},
    };
    int status = 0;
    for (const auto& [name, write] : targets)
    {
        SeedFolder folder((std::filesystem::path(argv[1]) / name).string());
        write(folder);
        if (folder.failed || folder.written == 0)
        {
            std::fprintf(stderr, "vornel-fuzz-seeds: cannot write the seeds of %s\n", name);
            status = 1;
        }
    }
    return status;
}
