#pragma once

// Shared pieces of the benchmark executable: a registry of cases (each source file adds its own),
// CPU time, the render loop and the one output line per case.

#include <array>
#include <cstdint>
#include <vector>

class MInstrument;

namespace bench
{
inline constexpr float sampleRate = 44100.0f;
inline constexpr int blockSize = 512;
inline constexpr int outputChannels = 32;
inline constexpr double cpuSecondsPerCase = 1.0;

struct Measurement
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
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

// Seconds of CPU time used by the process so far.
double cpuSeconds();

// Renders through renderBlock in blocks of blockSize until about cpuSecondsPerCase of CPU is used.
Measurement renderForAWhile(MInstrument& instrument);

// Prints the case's line: voice seconds per CPU second and the realtime factor.
void report(const char* caseName, int voices, int32_t interpolation, const Measurement& m);

using CaseFunction = void (*)();

// A file's static instance adds its cases; main runs them in the order of registration.
struct Registration
{
    Registration(const char* name, CaseFunction run);
};

void runAll();
} // namespace bench
