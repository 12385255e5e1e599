/*
 * Helpers for the packing tool's tests: they run programs with quoted arguments, read and write
 * text, build WAV inputs with constant levels, loops or a sine, write other sound formats through
 * libsndfile and MIDI files, and analyse rendered output. readRenderLeft walks the RIFF chunks of
 * a render to take its left channel, and frameOfTick and crossingsPerSecond turn ticks and sign
 * changes into frame and frequency numbers for comparisons.
 */
#include "PackTestSupport.h"

#include "support/FileBuilders.h"
#include "support/MidiFileWriter.h"
#include "tools/pack/WavWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

namespace packtest
{
RunResult run(const std::string& program, const std::vector<std::string>& arguments)
{
    // The program and each argument go in double quotes, so paths with spaces stay one argument.
    std::string command = "\"" + program + "\"";
    for (const std::string& argument : arguments)
        command += " \"" + argument + "\"";
    return runCommand(command);
}

bool writeText(const std::string& path, const std::string& text)
{
    return testfiles::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string& path)
{
    const std::vector<uint8_t> bytes = testfiles::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

bool writeLevelWav(const std::string& path, double level, int frames)
{
    // Passing −1 as the loop start gives every frame the same level and writes no loop.
    return writeLoopedWav(path, level, level, level, frames, -1, -1);
}

bool writeLoopedWav(const std::string& path, double level, double loopLevel, double tailLevel, int frames,
                    int loopStart, int loopEnd)
{
    pack::WavAudio audio;
    for (int f = 0; f < frames; ++f)
    {
        // Frames before loopStart take level, frames from loopStart through loopEnd inclusive take
        // loopLevel, later ones tailLevel; e.g. 10 frames with a loop of 4–6 give 0–3, 4–6 and
        // 7–9.
        const double value = loopStart < 0 || f < loopStart ? level : f <= loopEnd ? loopLevel : tailLevel;
        audio.samples.push_back(pack::pcmValue(value, 16));
    }
    if (loopStart >= 0)
        audio.loops.push_back({static_cast<uint32_t>(loopStart), static_cast<uint32_t>(loopEnd)});
    return pack::writeWav(path, audio);
}

bool writeSineWav(const std::string& path, int periodFrames, int periods)
{
    pack::WavAudio audio;
    const int frames = periodFrames * periods;
    for (int f = 0; f < frames; ++f)
        audio.samples.push_back(
            pack::pcmValue(0.5 * std::sin(2.0 * std::numbers::pi * f / periodFrames), 16));
    // The loop spans the whole file, ending at the last frame, so it repeats whole periods.
    audio.loops.push_back({0, static_cast<uint32_t>(frames - 1)});
    return pack::writeWav(path, audio);
}

bool writeSoundFile(const std::string& path, int format, int channels, int sampleRate,
                    const std::vector<float>& values)
{
    std::error_code failed;
    // Creation errors are ignored here; a folder that can't be made shows up as sf_open failing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failed);
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // values is interleaved, so frames are its size over channels; a remainder smaller than one
    // frame is not written.
    const auto frames = static_cast<sf_count_t>(values.size()) / channels;
    const bool written = sf_writef_float(file, values.data(), frames) == frames;
    // The file is closed whether or not the write succeeded; true needs a full write and a clean
    // close.
    return sf_close(file) == 0 && written;
}

bool writeMidi(const std::string& path, const std::vector<Note>& notes)
{
    std::vector<MidiNote> midiNotes;
    for (const Note& n : notes)
        midiNotes.push_back({n.key, n.start, n.length, n.velocity});
    return writeMidiFile(path, midiNotes);
}

int frameOfTick(int tick)
{
    // 960 ticks map to 44100 frames; e.g. tick 480 gives frame 22050.
    return static_cast<int>(std::llround(tick / 960.0 * 44100.0));
}

std::vector<float> readRenderLeft(const std::string& path)
{
    const auto bytes = testfiles::readFile(path);
    std::vector<float> left;
    // Chunks start after the 12-byte RIFF header; each has a 4-byte id and a 4-byte size.
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            // Each frame is 8 bytes, two 4-byte floats, and the left sample is the first; the
            // count is cut to the bytes actually present.
            const size_t frames = std::min<size_t>(size, bytes.size() - at - 8) / 8;
            left.resize(frames);
            for (size_t f = 0; f < frames; ++f)
                std::memcpy(&left[f], &bytes[at + 8 + f * 8], 4);
            break;
        }
        // Chunk data of odd size is followed by a pad byte, so the next chunk starts at the even
        // offset.
        at += 8 + size + (size & 1);
    }
    return left;
}

double crossingsPerSecond(const std::vector<float>& frames, int start, int count)
{
    int crossings = 0;
    // Counts sign changes between neighbouring frames in the window, stopping at the end of the
    // data; zero counts as positive.
    for (int f = start + 1; f < start + count && f < static_cast<int>(frames.size()); ++f)
        crossings +=
            (frames[static_cast<size_t>(f - 1)] < 0.0f) != (frames[static_cast<size_t>(f)] < 0.0f) ? 1 : 0;
    // Scaled by the window length, not by the frames available; e.g. a 100-frame period crosses
    // twice per period, 88 times in 4410 frames, giving 880 per second.
    return crossings * 44100.0 / count;
}
} // namespace packtest
