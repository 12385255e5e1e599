#pragma once

// Command line of vornel-render.

#include <optional>
#include <string>

struct RenderOptions
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    int channels = 2;
    std::string instrumentPath; // "-": what the processor loaded by itself
    std::string midiPath;
    std::string outputPath;
};

// Parses the arguments; on a bad command line returns nothing and sets error.
std::optional<RenderOptions> parseRenderOptions(int argc, const char* const* argv, std::string& error);

inline constexpr const char* renderUsage =
    "usage: vornel-render [--rate R] [--block N] [--channels 2|32] INSTRUMENT MIDI.mid OUT.wav\n"
    "       INSTRUMENT is an instrument file (.vrq) or an SFZ file (.sfz), or - to play what\n"
    "       the plug-in loads from its library by itself.\n";
