// Voices streaming long samples from disk, rendered in 64-frame blocks paced against the wall
// clock, as a host's audio thread is (PacedBlocks.h): how much of the audio thread's time they
// take, how many blocks missed their deadline (and how many took more than half of it), how often a
// voice reached a buffer before the streaming thread had refilled it, how many files the refills
// opened, how fast that thread reads, and the memory each voice holds. The largest case runs three
// times, since one quiet run says little about the machine's worst: its line gives the worst run's
// figures beside the quietest's.

#include "BenchSupport.h"
#include "LongSounds.h"
#include "PacedBlocks.h"

#include "engine/MDSVoice.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/MKeptDescriptor.h"
#include "files/MRefillBatch.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int pacedBlockSize = 64;
constexpr double pacedSeconds = 15.0;
constexpr int notesPerBlock = 4;
// Cases of at least this many voices run this many times.
constexpr int repeatedFromVoices = 1000;
constexpr int repeatedRuns = 3;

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

struct CaseRun
{
    bench::PacedRun paced;
    unsigned long long underruns = 0;
    // Files the refills opened: none while every sound's descriptor stays open.
    unsigned long long filesOpened = 0;
    // Reads the refills gathered into passes, and the calls into the kernel that sent them.
    unsigned long long batchedReads = 0;
    unsigned long long batchSends = 0;
    double readMegabytesPerSecond = 0.0;
    VoiceMemory memory;
};

CaseRun runOnce(int voices, const std::vector<std::string>& sounds)
{
    MInstrument instrument;
    instrument.record.diskStreaming = 1;
    instrument.record.polyphony = voices;
    instrument.record.interpolation = interpolationHigh;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);
    CaseRun run;
    if (!bench::addLongSounds(instrument, sounds))
        return run;

    bench::OutputBuffers outputs(pacedBlockSize);
    // Notes start a few per block, as a player's would, rather than all on one sample.
    int started = 0;
    const auto startNotes = [&](long)
    {
        for (int n = 0; n < notesPerBlock && started < voices; ++n, ++started)
            instrument.postMidiEvent(0x90, 0, (started * 37) % 128, 100, 0);
        return true;
    };
    const auto render = [&]
    { instrument.renderBlock(outputs.channels(), bench::outputChannels, pacedBlockSize); };
    const auto blocks = static_cast<long>(pacedSeconds * bench::sampleRate / pacedBlockSize);
    const uint64_t openedBefore = MKeptDescriptor::openings();
    const uint64_t batchedBefore = MRefillBatch::readsSent();
    const uint64_t sendsBefore = MRefillBatch::sends();
    run.paced = bench::renderPaced(pacedBlockSize, bench::sampleRate, blocks, startNotes, render);
    run.filesOpened = MKeptDescriptor::openings() - openedBefore;
    run.batchedReads = MRefillBatch::readsSent() - batchedBefore;
    run.batchSends = MRefillBatch::sends() - sendsBefore;

    const int playing = bench::playingVoices(instrument);
    if (playing != voices)
        std::fprintf(stderr, "bench streaming: %d of %d voices play at the end\n", playing, voices);
    run.underruns = static_cast<unsigned long long>(instrument.streamUnderruns.load());
    run.readMegabytesPerSecond =
        static_cast<double>(instrument.streamBytesRead.load()) / run.paced.wallSeconds / 1.0e6;
    run.memory = voiceMemory(instrument);
    return run;
}

// The worse of two runs: more underruns, then more missed deadlines, then the slower 99th percentile.
bool worse(const CaseRun& a, const CaseRun& b)
{
    if (a.underruns != b.underruns)
        return a.underruns > b.underruns;
    if (a.paced.missedDeadlines != b.paced.missedDeadlines)
        return a.paced.missedDeadlines > b.paced.missedDeadlines;
    return a.paced.renderP99Seconds > b.paced.renderP99Seconds;
}

void runCase(int voices, const std::vector<std::string>& sounds)
{
    std::vector<CaseRun> runs;
    for (int r = 0; r < (voices >= repeatedFromVoices ? repeatedRuns : 1); ++r)
        runs.push_back(runOnce(voices, sounds));
    std::sort(runs.begin(), runs.end(), worse);
    const CaseRun& run = runs.front();
    if (run.paced.blocks == 0)
        return;

    const double audioSeconds = static_cast<double>(run.paced.blocks) * pacedBlockSize / bench::sampleRate;
    char figures[560];
    std::snprintf(
        figures, sizeof figures,
        " underruns=%llu files_opened=%llu batched_reads=%llu batch_sends=%llu read_mb_per_second=%.1f "
        "blocks=%ld missed_deadlines=%ld "
        "render_p99_ms=%.3f "
        "budget_ms=%.3f over_half_budget=%ld late_blocks=%ld buffer_bytes_per_voice=%.0f "
        "shared_head_bytes_per_voice=%.0f audio_thread=%s",
        run.underruns, run.filesOpened, run.batchedReads, run.batchSends, run.readMegabytesPerSecond,
        run.paced.blocks, run.paced.missedDeadlines, run.paced.renderP99Seconds * 1e3,
        1e3 * pacedBlockSize / static_cast<double>(bench::sampleRate), run.paced.overHalfBudget,
        run.paced.lateBlocks, run.memory.bufferBytes, run.memory.sharedHeadBytes,
        run.paced.realtime ? "realtime" : "normal");
    std::string line =
        bench::caseLine("streaming", voices, interpolationHigh, audioSeconds / run.paced.threadCpuSeconds) +
        figures;
    if (runs.size() > 1)
    {
        const CaseRun& quietest = runs.back();
        std::snprintf(figures, sizeof figures,
                      " runs=%zu (worst above) quietest_underruns=%llu quietest_missed_deadlines=%ld "
                      "quietest_render_p99_ms=%.3f quietest_over_half_budget=%ld",
                      runs.size(), quietest.underruns, quietest.paced.missedDeadlines,
                      quietest.paced.renderP99Seconds * 1e3, quietest.paced.overHalfBudget);
        line += figures;
    }
    bench::printLine(line);
}

void runStreamingCases(const std::vector<int>& voiceCounts)
{
    const auto sounds = bench::makeLongSounds();
    const std::vector<int> defaults{32, 128, 256, 512, 1000};
    for (int voices : voiceCounts.empty() ? defaults : voiceCounts)
        runCase(voices, sounds);
}

const bench::Registration registration("streaming", runStreamingCases);
} // namespace
