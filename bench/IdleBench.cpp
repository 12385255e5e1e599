// An instrument at rest: polyphony 512 (or the voice counts given), streaming from disk, reverb
// up, no note sounding. What it costs a host in 64-frame blocks paced against the wall clock, once
// before any note and once after a burst of as many notes as voices has been played, released, and
// has fallen silent (voices stopped, the reverb's tail died away to nothing, the streaming thread
// idle; reverb_tail_seconds= says how long the reverb sounded after the last voice).
// idle_cpu_percent= counts the CPU time the engine takes, in percent of one core: rendering the
// blocks on the audio thread, and every other thread of the process (the streaming thread);
// audio_thread_percent= the rendering alone. The pacing (sleeping until a block is due) is left
// out: it is the host's.

#include "BenchSupport.h"
#include "LongSounds.h"
#include "PacedBlocks.h"

#include "engine/MInstrument.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int pacedBlockSize = 64;
constexpr int defaultPolyphony = 512;
constexpr float reverbLevel = 0.5f;
constexpr double measuredSeconds = 3.0;
constexpr double heldSeconds = 1.0;
// After the reverb rests: the streaming thread's last polls before it sleeps.
constexpr double settleSeconds = 1.5;
constexpr double longestReleaseSeconds = 10.0;
constexpr double longestTailSeconds = 120.0;

long blocksFor(double seconds)
{
    return static_cast<long>(seconds * bench::sampleRate / pacedBlockSize);
}

void printRest(int polyphony, const char* when, const bench::PacedRun& run, double tailSeconds = 0.0)
{
    char figures[320];
    std::snprintf(figures, sizeof figures,
                  "bench idle voices=%d when=%s idle_cpu_percent=%.3f audio_thread_percent=%.3f blocks=%ld "
                  "missed_deadlines=%ld audio_thread=%s reverb_tail_seconds=%.1f",
                  polyphony, when,
                  100.0 * (run.threadCpuSeconds + run.otherThreadsCpuSeconds) / run.wallSeconds,
                  100.0 * run.threadCpuSeconds / run.wallSeconds, run.blocks, run.missedDeadlines,
                  run.realtime ? "realtime" : "normal", tailSeconds);
    bench::printLine(figures);
}

void runIdleCase(int polyphony, const std::vector<std::string>& sounds)
{
    MInstrument instrument;
    instrument.record.diskStreaming = 1;
    instrument.record.polyphony = polyphony;
    instrument.record.interpolation = interpolationHigh;
    instrument.record.reverbLevel = reverbLevel;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);
    if (!bench::addLongSounds(instrument, sounds))
        return;

    bench::OutputBuffers outputs(pacedBlockSize);
    const auto render = [&]
    { instrument.renderBlock(outputs.channels(), bench::outputChannels, pacedBlockSize); };
    const auto always = [](long) { return true; };

    printRest(
        polyphony, "before_burst",
        bench::renderPaced(pacedBlockSize, bench::sampleRate, blocksFor(measuredSeconds), always, render));

    const long releaseBlock = blocksFor(heldSeconds);
    const auto burst = [&](long b)
    {
        const bool on = b == 0;
        if (on || b == releaseBlock)
            for (int n = 0; n < polyphony; ++n)
                instrument.postMidiEvent(on ? 0x90 : 0x80, 0, (n * 37) % 128, on ? 100 : 0, 0);
        if (b == 1 && bench::playingVoices(instrument) != polyphony)
            std::fprintf(stderr, "bench idle: %d of %d voices play\n", bench::playingVoices(instrument),
                         polyphony);
        return b <= releaseBlock || bench::playingVoices(instrument) > 0;
    };
    bench::renderPaced(pacedBlockSize, bench::sampleRate, blocksFor(heldSeconds + longestReleaseSeconds),
                       burst, render);
    if (bench::playingVoices(instrument) > 0)
        std::fprintf(stderr, "bench idle: voices still play %.0f s after their release\n",
                     longestReleaseSeconds);
    // The reverb's tail takes long to die away to nothing; no need to wait for it in real time.
    long tailBlocks = 0;
    for (; !instrument.reverb.resting() && tailBlocks < blocksFor(longestTailSeconds); ++tailBlocks)
        render();
    if (!instrument.reverb.resting())
        std::fprintf(stderr, "bench idle: the reverb still sounds %.0f s after the voices stopped\n",
                     longestTailSeconds);
    bench::renderPaced(pacedBlockSize, bench::sampleRate, blocksFor(settleSeconds), always, render);

    printRest(
        polyphony, "after_burst",
        bench::renderPaced(pacedBlockSize, bench::sampleRate, blocksFor(measuredSeconds), always, render),
        static_cast<double>(tailBlocks) * pacedBlockSize / bench::sampleRate);
}

void runIdleCases(const std::vector<int>& polyphonies)
{
    const auto sounds = bench::makeLongSounds();
    for (int polyphony : polyphonies.empty() ? std::vector<int>{defaultPolyphony} : polyphonies)
        runIdleCase(polyphony, sounds);
}

const bench::Registration registration("idle", runIdleCases);
} // namespace
