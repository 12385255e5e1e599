// Voices streaming long samples from disk, rendered in 64-frame blocks paced in real time, as a
// host's audio thread would: how much of the audio thread's time they take, how often a voice
// reached a buffer before the streaming thread had refilled it, and how fast that thread reads.

#include "BenchSupport.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "tools/pack/WavWriter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int pacedBlockSize = 64;
constexpr int soundCount = 8;
constexpr int soundSeconds = 30;
constexpr double pacedSeconds = 5.0;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Long stereo 16-bit sounds on disk, one per octave band, made once for all cases.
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

void runCase(int voices, const std::vector<std::string>& sounds)
{
    MInstrument instrument;
    instrument.record.diskStreaming = 1;
    instrument.record.polyphony = voices;
    instrument.record.interpolation = interpolationHigh;
    instrument.buildVoices();
    instrument.setSampleRate(bench::sampleRate);

    MGroup& group = *instrument.groups[0];
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        auto sample = std::make_unique<MSample>(&instrument, sounds[i], nullptr, 0);
        if (!sample->loaded)
        {
            std::fprintf(stderr, "bench streaming: cannot open %s\n", sounds[i].c_str());
            return;
        }
        // Eight key bands, so that the voices read from all the sounds at different speeds.
        sample->record.keyLow = static_cast<int32_t>(i * 16);
        sample->record.keyHigh = static_cast<int32_t>(i * 16 + 15);
        sample->record.rootKey = static_cast<int32_t>(i * 16 + 8);
        sample->record.velocityHigh = 127;
        group.addSample(std::move(sample));
    }

    bench::OutputBuffers outputs(pacedBlockSize);

    // Notes start a few per block, as a player's would, rather than all on one sample.
    const auto blocks = static_cast<long>(pacedSeconds * bench::sampleRate / pacedBlockSize);
    const auto blockDuration =
        std::chrono::duration<double>(pacedBlockSize / static_cast<double>(bench::sampleRate));
    const auto start = std::chrono::steady_clock::now();
    double cpu = 0.0;
    int started = 0;
    for (long b = 0; b < blocks; ++b)
    {
        for (int n = 0; n < 4 && started < voices; ++n, ++started)
            instrument.postMidiEvent(0x90, 0, (started * 37) % 128, 100, 0);

        const double before = threadCpuSeconds();
        instrument.renderBlock(outputs.channels(), bench::outputChannels, pacedBlockSize);
        cpu += threadCpuSeconds() - before;

        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  blockDuration * static_cast<double>(b + 1)));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const int playing = bench::playingVoices(instrument);
    if (playing != voices)
        std::fprintf(stderr, "bench streaming: %d of %d voices play at the end\n", playing, voices);

    const double audioSeconds = static_cast<double>(blocks) * pacedBlockSize / bench::sampleRate;
    const double realtime = audioSeconds / cpu;
    std::printf("bench streaming voices=%d interpolation=High voice_seconds_per_cpu_second=%.1f "
                "realtime_factor=%.2f underruns=%llu read_mb_per_second=%.1f\n",
                voices, realtime * voices, realtime,
                static_cast<unsigned long long>(instrument.streamUnderruns.load()),
                static_cast<double>(instrument.streamBytesRead.load()) / wall / 1.0e6);
    std::fflush(stdout);
}

void runStreamingCases()
{
    const fs::path folder = fs::temp_directory_path() / "vornel-bench-sounds";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const auto sounds = makeSounds(folder);
    for (int voices : {32, 128, 256})
        runCase(voices, sounds);
}

const bench::Registration registration("streaming", runStreamingCases);
} // namespace
