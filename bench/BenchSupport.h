#pragma once

// Shared pieces of the benchmark executable: a registry of cases (each source file adds its own),
// CPU time of the rendering thread, the render loop and the start of each case's output line.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class MInstrument;

namespace bench
{
inline constexpr float sampleRate = 44100.0f;
inline constexpr int blockSize = 512;
inline constexpr int outputChannels = 32;

struct Measurement
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;

    double realtimeFactor() const { return cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0; }
};

// The 32 output channels renderBlock writes, each of a block's length.
class OutputBuffers
{
public:
    explicit OutputBuffers(int frames);
    float* const* channels() { return pointers.data(); }

private:
    std::array<std::vector<float>, outputChannels> buffers;
    std::array<float*, outputChannels> pointers{};
};

// How many of the instrument's voices sound.
int playingVoices(const MInstrument& instrument);

// Seconds of CPU time used by the calling thread so far: the renderer's own, whatever the
// process's other threads do.
double threadCpuSeconds();

// Calls renderBlock (one block of blockSize frames each time) until about `seconds` of the
// thread's CPU time are used.
template <typename RenderBlock>
Measurement renderForAWhile(RenderBlock&& renderBlock, double seconds)
{
    Measurement m;
    long blocks = 0;
    const double start = threadCpuSeconds();
    do
    {
        // Checking the clock every 16 blocks keeps its cost out of the figures.
        for (int i = 0; i < 16; ++i)
            renderBlock();
        blocks += 16;
        m.cpuSeconds = threadCpuSeconds() - start;
    } while (m.cpuSeconds < seconds);
    m.audioSeconds = static_cast<double>(blocks) * blockSize / sampleRate;
    return m;
}

// The shortest of `attempts` timings, or the first negative one, which says a measurement failed.
template <typename Measure>
double bestOf(int attempts, Measure&& measure)
{
    double fastest = std::numeric_limits<double>::max();
    for (int i = 0; i < attempts; ++i)
    {
        const double seconds = measure();
        if (seconds < 0.0)
            return seconds;
        fastest = std::min(fastest, seconds);
    }
    return fastest;
}

const char* interpolationName(int32_t interpolation);

// The start of a case's line: the case, voice seconds per CPU second and the realtime factor.
std::string caseLine(const char* caseName, int voices, int32_t interpolation, double realtimeFactor);

// Prints a line of the results and flushes it, so that a long run shows its progress.
void printLine(const std::string& line);

// Runs a group's cases for the given voice counts, or for its own when the list is empty.
using CaseFunction = void (*)(const std::vector<int>& voiceCounts);

// A file's static instance adds its group; main runs the groups in the order of registration.
struct Registration
{
    Registration(const char* name, CaseFunction run);
};

// `vornel-bench [GROUP [VOICES...]]`: every group, or one group, for its own voice counts or the
// ones given. Returns the process's exit code; 2 with a usage line for arguments it cannot use.
int runFromArguments(int argc, const char* const* argv);
} // namespace bench
