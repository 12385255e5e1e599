#include "BenchSupport.h"

#include "engine/MInstrument.h"
#include "engine/MVoice.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench
{
namespace
{
struct Case
{
    const char* name;
    CaseFunction run;
};

std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

const char* interpolationName(int32_t interpolation)
{
    switch (interpolation)
    {
    case 0:
        return "Low";
    case 1:
        return "Mid";
    case 2:
        return "High";
    default:
        return "Unknown";
    }
}
} // namespace

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

OutputBuffers::OutputBuffers(int frames)
{
    for (size_t c = 0; c < buffers.size(); ++c)
    {
        buffers[c].assign(static_cast<size_t>(frames), 0.0f);
        pointers[c] = buffers[c].data();
    }
}

int playingVoices(const MInstrument& instrument)
{
    int playing = 0;
    for (const auto& voice : instrument.voices)
        playing += voice->isPlaying() ? 1 : 0;
    return playing;
}

Measurement renderForAWhile(MInstrument& instrument)
{
    OutputBuffers outputs(blockSize);
    Measurement m;
    long blocks = 0;
    const double start = cpuSeconds();
    do
    {
        // Checking the clock every 16 blocks keeps its cost out of the figures.
        for (int i = 0; i < 16; ++i)
            instrument.renderBlock(outputs.channels(), outputChannels, blockSize);
        blocks += 16;
        m.cpuSeconds = cpuSeconds() - start;
    } while (m.cpuSeconds < cpuSecondsPerCase);
    m.audioSeconds = static_cast<double>(blocks) * blockSize / sampleRate;
    return m;
}

void report(const char* caseName, int voices, int32_t interpolation, const Measurement& m)
{
    const double realtime = m.audioSeconds / m.cpuSeconds;
    std::printf(
        "bench %s voices=%d interpolation=%s voice_seconds_per_cpu_second=%.1f realtime_factor=%.2f\n",
        caseName, voices, interpolationName(interpolation), realtime * voices, realtime);
    std::fflush(stdout);
}

Registration::Registration(const char* name, CaseFunction run)
{
    cases().push_back({name, run});
}

void runAll()
{
    for (const Case& c : cases())
        c.run();
}
} // namespace bench
