#pragma once

// Shared pieces of the benchmark executable: a registry of cases (each source file adds its own),
// CPU time, the render loop and the one output line per case.

#include <cstdint>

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
