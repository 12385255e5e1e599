// Voices streaming long samples from disk, rendered in 64-frame blocks paced against the wall
// clock, as a host's audio thread is: how much of the audio thread's time they take, how many
// blocks missed their deadline (and how many took more than half of it), how often a voice
// reached a buffer before the streaming thread had refilled it, how fast that thread reads, and
// the memory each voice holds.
//
// Block b is due at start + b x its duration. A block that is late because the one before it
// overran renders at once rather than moving the following ones back: the audio clock keeps the
// wall clock's pace, so an engine that cannot keep up shows in missed deadlines and in the
// streaming thread's underruns, not in a slower clock. A block misses its deadline when rendering
// it takes longer than its duration; one that finishes after its time on the wall clock is late,
// which also counts the system waking the thread late, something a busy machine does to any
// engine. The render loop runs at a real-time priority where the system allows it, as a host's
// audio thread does; audio_thread= on the line says whether it did.

#include "BenchSupport.h"

#include "engine/MDSVoice.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/SampleSound.h"
#include "tools/pack/WavWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int pacedBlockSize = 64;
constexpr int soundCount = 8;
constexpr int soundSeconds = 30;
constexpr double pacedSeconds = 15.0;
constexpr int notesPerBlock = 4;
constexpr double renderPercentile = 0.99;

// Long stereo 16-bit sounds on disk, one per octave band, made once for all cases. Played up to
// half an octave above their root, they last longer than a case.
std::vector<std::string> makeSounds(const fs::path& folder)
{
    std::vector<std::string> paths;
    for (int i = 0; i < soundCount; ++i)
    {
        const fs::path path = folder / ("long-" + std::to_string(i) + ".wav");
        paths.push_back(path.string());
        if (fs::exists(path))
            continue;
        pack::WavAudio audio;
        audio.channels = 2;
        audio.sampleRate = static_cast<int32_t>(bench::sampleRate);
        const int frames = soundSeconds * audio.sampleRate;
        audio.samples.reserve(static_cast<size_t>(frames) * 2);
        const double frequency = 110.0 * std::pow(2.0, i * 0.5);
        for (int t = 0; t < frames; ++t)
        {
            const double phase = 2.0 * std::numbers::pi * frequency * t / audio.sampleRate;
            audio.samples.push_back(pack::pcmValue(0.3 * std::sin(phase), 16));
            audio.samples.push_back(pack::pcmValue(0.3 * std::sin(phase * 1.5), 16));
        }
        pack::writeWav(path.string(), audio);
    }
    return paths;
}

bool addSounds(MInstrument& instrument, const std::vector<std::string>& sounds)
{
    MGroup& group = *instrument.groups[0];
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        auto sample = sampleFromWave(instrument, sounds[i]);
        if (!sample->loaded)
        {
            std::fprintf(stderr, "bench streaming: cannot open %s\n", sounds[i].c_str());
            return false;
        }
        // Eight key bands, so that the voices read from all the sounds at different speeds.
        sample->record.keyLow = static_cast<int32_t>(i * 16);
        sample->record.keyHigh = static_cast<int32_t>(i * 16 + 15);
        sample->record.rootKey = static_cast<int32_t>(i * 16 + 8);
        sample->record.velocityHigh = 127;
        group.addSample(std::move(sample));
    }
    return true;
}

// Memory each voice holds: its own stream buffers, and its share of the sounds' heads, which all
// voices read.
struct VoiceMemory
{
    double bufferBytes = 0.0;
    double sharedHeadBytes = 0.0;
};

VoiceMemory voiceMemory(const MInstrument& instrument)
{
    double buffers = 0.0;
    for (const auto& voice : instrument.voices)
    {
        if (const auto* streaming = dynamic_cast<const MDSVoice*>(voice.get()))
        {
            for (int b = 0; b < 2; ++b)
                buffers += static_cast<double>(streaming->streamBuffers[b].capacity() * sizeof(float) +
                                               streaming->streamBuffers16[b].capacity() * sizeof(int16_t));
        }
    }
    double heads = 0.0;
    for (const auto& group : instrument.groups)
        for (const auto& sample : group->samples)
            heads += static_cast<double>(sample->framesFloat.capacity() * sizeof(float) +
                                         sample->frames16.capacity() * sizeof(int16_t));
    const auto voices = static_cast<double>(std::max<size_t>(instrument.voices.size(), 1));
    return {buffers / voices, heads / voices};
}

// A host runs its audio thread at a real-time priority, so that ordinary threads (the streaming
// thread among them) cannot take its core in the middle of a block. The render loop does the same
// where the system allows it, and says whether it could; the previous policy comes back after.
class RealtimeScheduling
{
public:
    RealtimeScheduling()
    {
        held = pthread_getschedparam(pthread_self(), &previousPolicy, &previous) == 0;
        sched_param realtime{};
        realtime.sched_priority = audioPriority;
        taken = held && pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) == 0;
    }

    ~RealtimeScheduling()
    {
        if (taken)
            pthread_setschedparam(pthread_self(), previousPolicy, &previous);
    }

    RealtimeScheduling(const RealtimeScheduling&) = delete;
    RealtimeScheduling& operator=(const RealtimeScheduling&) = delete;

    bool realtime() const { return taken; }

private:
    static constexpr int audioPriority = 70;
    int previousPolicy = SCHED_OTHER;
    sched_param previous{};
    bool held = false;
    bool taken = false;
};

struct PacedRun
{
    long blocks = 0;
    long missedDeadlines = 0;
    long overHalfBudget = 0; // blocks that took more than half their duration to render
    long lateBlocks = 0;
    double renderP99Seconds = 0.0;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    bool realtime = false; // whether the render loop ran at a real-time priority
};

PacedRun renderPaced(MInstrument& instrument, int voices)
{
    bench::OutputBuffers outputs(pacedBlockSize);
    PacedRun run;
    run.blocks = static_cast<long>(pacedSeconds * bench::sampleRate / pacedBlockSize);
    std::vector<double> renderSeconds(static_cast<size_t>(run.blocks));
    const auto blockDuration =
        std::chrono::duration<double>(pacedBlockSize / static_cast<double>(bench::sampleRate));
    const auto scheduled = [&](long block)
    { return std::chrono::duration_cast<Clock::duration>(blockDuration * static_cast<double>(block)); };

    const RealtimeScheduling scheduling;
    run.realtime = scheduling.realtime();

    // Notes start a few per block, as a player's would, rather than all on one sample.
    int started = 0;
    const Clock::time_point start = Clock::now();
    for (long b = 0; b < run.blocks; ++b)
    {
        std::this_thread::sleep_until(start + scheduled(b));
        for (int n = 0; n < notesPerBlock && started < voices; ++n, ++started)
            instrument.postMidiEvent(0x90, 0, (started * 37) % 128, 100, 0);

        const double cpuBefore = bench::threadCpuSeconds();
        const Clock::time_point begin = Clock::now();
        instrument.renderBlock(outputs.channels(), bench::outputChannels, pacedBlockSize);
        const Clock::time_point finish = Clock::now();
        run.cpuSeconds += bench::threadCpuSeconds() - cpuBefore;

        const double rendering = std::chrono::duration<double>(finish - begin).count();
        renderSeconds[static_cast<size_t>(b)] = rendering;
        run.missedDeadlines += rendering > blockDuration.count() ? 1 : 0;
        run.overHalfBudget += rendering > 0.5 * blockDuration.count() ? 1 : 0;
        run.lateBlocks += finish > start + scheduled(b + 1) ? 1 : 0;
    }
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    const auto p99 = renderSeconds.begin() + static_cast<long>(renderPercentile * (run.blocks - 1));
    std::nth_element(renderSeconds.begin(), p99, renderSeconds.end());
    run.renderP99Seconds = *p99;
    return run;
}

void runCase(int voices, const std::vector<std::string>& sounds)
{
    MInstrument instrument;
    instrument.record.diskStreaming = 1;
    instrument.record.polyphony = voices;
    instrument.record.interpolation = interpolationHigh;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);
    if (!addSounds(instrument, sounds))
        return;

    const PacedRun run = renderPaced(instrument, voices);

    const int playing = bench::playingVoices(instrument);
    if (playing != voices)
        std::fprintf(stderr, "bench streaming: %d of %d voices play at the end\n", playing, voices);

    const double audioSeconds = static_cast<double>(run.blocks) * pacedBlockSize / bench::sampleRate;
    const VoiceMemory memory = voiceMemory(instrument);
    char figures[440];
    std::snprintf(
        figures, sizeof figures,
        " underruns=%llu read_mb_per_second=%.1f blocks=%ld missed_deadlines=%ld render_p99_ms=%.3f "
        "budget_ms=%.3f over_half_budget=%ld late_blocks=%ld buffer_bytes_per_voice=%.0f "
        "shared_head_bytes_per_voice=%.0f audio_thread=%s",
        static_cast<unsigned long long>(instrument.streamUnderruns.load()),
        static_cast<double>(instrument.streamBytesRead.load()) / run.wallSeconds / 1.0e6, run.blocks,
        run.missedDeadlines, run.renderP99Seconds * 1e3,
        1e3 * pacedBlockSize / static_cast<double>(bench::sampleRate), run.overHalfBudget, run.lateBlocks,
        memory.bufferBytes, memory.sharedHeadBytes, run.realtime ? "realtime" : "normal");
    bench::printLine(bench::caseLine("streaming", voices, interpolationHigh, audioSeconds / run.cpuSeconds) +
                     figures);
}

void runStreamingCases(const std::vector<int>& voiceCounts)
{
    const fs::path folder = fs::temp_directory_path() / "vornel-bench-sounds";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const auto sounds = makeSounds(folder);

    // Without this the kernel may wake the thread up to 50 microseconds late for each block, a
    // good part of a block's 1.45 ms.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    const std::vector<int> defaults{32, 128, 256, 512, 1000};
    for (int voices : voiceCounts.empty() ? defaults : voiceCounts)
        runCase(voices, sounds);
}

const bench::Registration registration("streaming", runStreamingCases);
} // namespace
