/*
 * Writes eight stereo 16-bit sine WAV files of 30 seconds into a scratch folder of the temporary
 * directory, once, and reuses them on later runs. addLongSounds loads those paths into the
 * instrument's first group, each file on its own 16-key range. An empty list, as makeLongSounds
 * returns after a write fails, makes addLongSounds report failure.
 */
#include "LongSounds.h"

#include "BenchSupport.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/SampleSound.h"
#include "tools/pack/WavWriter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

namespace bench
{
namespace
{
namespace fs = std::filesystem;

constexpr int soundCount = 8;
constexpr int soundSeconds = 30;
} // namespace

std::vector<std::string> makeLongSounds()
{
    const fs::path folder = fs::temp_directory_path() / "vornel-bench-sounds";
    std::error_code ignored;
    fs::create_directories(folder, ignored);

    std::vector<std::string> paths;
    for (int i = 0; i < soundCount; ++i)
    {
        const fs::path path = folder / ("long-" + std::to_string(i) + ".wav");
        paths.push_back(path.string());
        // An existing file is reused as it stands; its contents are not checked.
        if (fs::exists(path))
            continue;
        pack::WavAudio audio;
        audio.channels = 2;
        audio.sampleRate = static_cast<int32_t>(sampleRate);
        // 30 s at 44100 Hz gives 1,323,000 frames, two values each.
        const int frames = soundSeconds * audio.sampleRate;
        audio.samples.reserve(static_cast<size_t>(frames) * 2);
        // Half-octave steps: file 0 at 110 Hz, file 1 near 155.6 Hz, file 7 near 1244.5 Hz.
        const double frequency = 110.0 * std::pow(2.0, i * 0.5);
        for (int t = 0; t < frames; ++t)
        {
            const double phase = 2.0 * std::numbers::pi * frequency * t / audio.sampleRate;
            audio.samples.push_back(pack::pcmValue(0.3 * std::sin(phase), 16));
            // The right channel runs at 1.5 times the left's frequency, both at 0.3 of full scale.
            audio.samples.push_back(pack::pcmValue(0.3 * std::sin(phase * 1.5), 16));
        }
        if (!pack::writeWav(path.string(), audio))
        {
            std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
            // Paths already collected are dropped, so the caller gets an empty list.
            return {};
        }
    }
    return paths;
}

bool addLongSounds(MInstrument& instrument, const std::vector<std::string>& sounds)
{
    // The first group is indexed unchecked, so the instrument must already have one.
    MGroup& group = *instrument.groups[0];
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        auto sample = sampleFromWave(instrument, sounds[i]);
        // Stops at the first file that does not load; samples added before it stay in the group.
        if (!sample->loaded)
        {
            std::fprintf(stderr, "bench: cannot open %s\n", sounds[i].c_str());
            return false;
        }
        // Sound i spans keys 16i to 16i+15 with its root at 16i+8: sound 7 covers 112 to 127, root
        // 120.
        sample->record.keyLow = static_cast<int32_t>(i * 16);
        sample->record.keyHigh = static_cast<int32_t>(i * 16 + 15);
        sample->record.rootKey = static_cast<int32_t>(i * 16 + 8);
        sample->record.velocityHigh = 127;
        group.addSample(std::move(sample));
    }
    return !sounds.empty();
}
} // namespace bench
