/*
 * Keeps the list of benchmark groups that static Registration objects fill before main, and
 * dispatches on the command line. With no arguments every group runs with an empty voice list;
 * otherwise the group named first runs with the voice counts parsed from the rest. The other
 * functions serve the case files: the thread's CPU clock, zeroed output channels, a count of
 * sounding voices, and the formatting and flushed printing of result lines.
 */
#include "BenchSupport.h"

#include "engine/MInstrument.h"
#include "engine/MVoice.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace bench
{
namespace
{
struct Group
{
    const char* name;
    CaseFunction run;
};

std::vector<Group>& groups()
{
    // A function-local static is built on its first call, so Registration constructors running
    // during other files' static initialisation find it ready before main.
    static std::vector<Group> all;
    return all;
}

int usage(const char* program)
{
    std::string names;
    for (const Group& g : groups())
        names += std::string(names.empty() ? "" : "|") + g.name;
    std::fprintf(stderr, "usage: %s [%s [VOICES...]]\n", program, names.c_str());
    return 2;
}

bool parseVoices(const char* text, int& voices)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, voices);
    // Accepts only a whole positive decimal: "8" passes; "8x" fails on stop, "0" and "-3" fail
    // voices > 0, and an empty or overflowing text fails on error.
    return error == std::errc() && stop == end && voices > 0;
}
} // namespace

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

OutputBuffers::OutputBuffers(int frames)
{
    for (size_t c = 0; c < buffers.size(); ++c)
    {
        buffers[c].assign(static_cast<size_t>(frames), 0.0f);
        // Each pointer refers to its own vector's storage, which is never resized afterwards.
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

const char* interpolationName(int32_t interpolation)
{
    switch (interpolation)
    {
    case interpolationLow:
        return "Low";
    case interpolationMid:
        return "Mid";
    case interpolationHigh:
        return "High";
    default:
        return "Unknown";
    }
}

std::string caseLine(const char* caseName, int voices, int32_t interpolation, double realtimeFactor)
{
    char text[256];
    std::snprintf(
        text, sizeof text,
        "bench %s voices=%d interpolation=%s voice_seconds_per_cpu_second=%.1f realtime_factor=%.2f",
        caseName, voices, interpolationName(interpolation), realtimeFactor * voices, realtimeFactor);
    return text;
}

void printLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Registration::Registration(const char* name, CaseFunction run)
{
    groups().push_back({name, run});
}

int runFromArguments(int argc, const char* const* argv)
{
    // Stands in for argv[0] when argc is 0.
    const char* program = argc > 0 ? argv[0] : "vornel-bench";
    if (argc < 2)
    {
        // An empty list makes each group use its own voice counts.
        for (const Group& g : groups())
            g.run({});
        return 0;
    }

    for (const Group& g : groups())
    {
        if (std::strcmp(g.name, argv[1]) != 0)
            continue;
        std::vector<int> voiceCounts;
        for (int i = 2; i < argc; ++i)
        {
            int voices = 0;
            // One bad count rejects the whole line before the group runs: "idle 64 x" returns 2.
            if (!parseVoices(argv[i], voices))
                return usage(program);
            voiceCounts.push_back(voices);
        }
        g.run(voiceCounts);
        return 0;
    }
    // No group has the given name, compared exactly and case-sensitively.
    return usage(program);
}
} // namespace bench
