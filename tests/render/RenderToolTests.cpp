// The offline render tool end to end: it hosts the real processor, loads an instrument file given
// on its command line and plays a MIDI file through it, streaming from disk or from memory, with
// the audio beside the instrument or embedded in it; and it refuses bad input with a message.

#include "support/CommandRun.h"
#include "support/FileBuilders.h"
#include "support/MidiFileWriter.h"
#include "support/TempFolder.h"

#include "engine/Records.h"
#include "engine/SharedTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
RunResult runRender(const std::string& arguments)
{
    return runCommand(std::string("\"") + VORNEL_RENDER_TOOL + "\" " + arguments);
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// A format 0 MIDI file at 480 ticks per beat and 120 beats per minute: notes as (key, start tick,
// length in ticks), all on channel 1 at velocity 100.
void writeMidi(const std::string& path, const std::vector<std::array<int, 3>>& notes)
{
    std::vector<MidiNote> midiNotes;
    for (const auto& n : notes)
        midiNotes.push_back({n[0], n[1], n[2]});
    ASSERT_TRUE(writeMidiFile(path, midiNotes));
}

// The interleaved samples of a 32-bit float WAV file as the render tool writes it.
std::vector<float> readFloatWav(const std::string& path, int& channels)
{
    const auto bytes = testfiles::readFile(path);
    std::vector<float> samples;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0)
        {
            uint16_t count = 0;
            std::memcpy(&count, &bytes[at + 10], 2);
            channels = count;
        }
        if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            samples.resize(std::min<size_t>(size, bytes.size() - at - 8) / 4);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 4);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

class RenderTool : public ::testing::Test
{
protected:
    // An instrument of one looped sample, 3 seconds of a ramp, mapped to every key.
    std::string writeInstrument(const std::string& name, bool streaming, bool embedded, int bufferFrames,
                                pack::WavLoop loop = {20000, 100000}, int bitsPerSample = 16)
    {
        // Written again for every instrument: a test that renders one before writing the next
        // hears the sound as its instrument was written.
        const std::string wav =
            folder.path(bitsPerSample == 16 ? "sound.wav" : "sound" + std::to_string(bitsPerSample) + ".wav");
        auto audio = testfiles::rampAudio(3 * 44100, 2, bitsPerSample);
        audio.loops.push_back(loop);
        audio.rootKey = 60;
        EXPECT_TRUE(pack::writeWav(wav, audio));
        auto description = testfiles::instrumentOf({{wav}}, embedded);
        description.record.diskStreaming = description.record.storedDiskStreaming = streaming ? 1 : 0;
        description.record.streamBufferFrames = description.record.storedStreamBufferFrames = bufferFrames;
        return write(description, name);
    }

    std::string write(const pack::InstrumentDescription& description, const std::string& name)
    {
        const std::string path = folder.path(name);
        std::string error;
        EXPECT_TRUE(pack::writeInstrument(description, path, error)) << error;
        return path;
    }

    std::vector<float> render(const std::string& instrument, const std::string& midi,
                              const std::string& options = {})
    {
        const std::string out = folder.path("out.wav");
        const auto result =
            runRender(options + " " + quoted(instrument) + " " + quoted(midi) + " " + quoted(out));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        int channels = 0;
        auto samples = readFloatWav(out, channels);
        lastChannels = channels;
        return samples;
    }

    TempFolder folder;
    int lastChannels = 0;
};
} // namespace

TEST_F(RenderTool, StreamingFromDiskSoundsExactlyLikePlayingFromMemory)
{
    const std::string midi = folder.path("notes.mid");
    // Chords across the keyboard, long enough to run through many stream buffers and the loop.
    writeMidi(
        midi,
        {{48, 0, 1920}, {55, 0, 1920}, {60, 240, 2400}, {72, 480, 960}, {67, 1920, 960}, {84, 2000, 600}});

    const auto fromMemory = render(writeInstrument("memory.vrq", false, false, 44100), midi);
    ASSERT_GT(fromMemory.size(), 44100u * 2);
    float peak = 0.0f;
    for (const float v : fromMemory)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.01f) << "the instrument is heard";

    for (const bool embedded : {false, true})
    {
        SCOPED_TRACE(embedded ? "embedded audio" : "audio beside the instrument");
        const auto streamed =
            render(writeInstrument(embedded ? "e.vrq" : "s.vrq", true, embedded, 2048), midi);
        ASSERT_EQ(streamed.size(), fromMemory.size());
        size_t differences = 0;
        for (size_t i = 0; i < streamed.size(); ++i)
            differences += streamed[i] != fromMemory[i] ? 1 : 0;
        EXPECT_EQ(differences, 0u);
    }
}

TEST_F(RenderTool, WritesThirtyTwoChannelsWhenAsked)
{
    const std::string midi = folder.path("notes.mid");
    writeMidi(midi, {{60, 0, 480}});
    const auto samples =
        render(writeInstrument("i.vrq", false, false, 44100), midi, "--channels 32 --block 100");
    EXPECT_EQ(lastChannels, 32);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.size() % 32, 0u);
}

TEST_F(RenderTool, RefusesBadInputWithAMessage)
{
    const std::string midi = folder.path("notes.mid");
    writeMidi(midi, {{60, 0, 480}});
    const std::string instrument = writeInstrument("i.vrq", false, false, 44100);
    const std::string damaged = folder.path("damaged.vrq");
    ASSERT_TRUE(testfiles::writeFile(damaged, {'V', 'R', 'Q', '?', 0, 0, 0, 0}));
    const std::string notMidi = folder.path("not.mid");
    ASSERT_TRUE(testfiles::writeFile(notMidi, {'h', 'e', 'l', 'l', 'o'}));
    const std::string out = quoted(folder.path("never.wav"));

    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {quoted(folder.path("missing.vrq")) + " " + quoted(midi) + " " + out, 1,
         "cannot find the instrument"},
        {quoted(damaged) + " " + quoted(midi) + " " + out, 1, "unable to load the instrument"},
        {quoted(instrument) + " " + quoted(notMidi) + " " + out, 1, "not a readable MIDI file"},
        {quoted(instrument) + " " + quoted(folder.path("none.mid")) + " " + out, 1, "cannot open"},
        {"--channels 3 " + quoted(instrument) + " " + quoted(midi) + " " + out, 2, "2 or 32"},
        {"--rate fast " + quoted(instrument) + " " + quoted(midi) + " " + out, 2, "rate"},
        {quoted(instrument) + " " + quoted(midi), 2, "usage"},
    };
    for (const Case& c : cases)
    {
        const auto result = runRender(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
    }
}

TEST_F(RenderTool, ReportsTheSamplesItCannotFindAndPlaysTheRest)
{
    const std::string midi = folder.path("notes.mid");
    writeMidi(midi, {{60, 0, 480}});
    const std::string instrument = writeInstrument("i.vrq", false, false, 44100);
    const std::string sound = folder.path("sound.wav");
    const TempFolder elsewhere;
    std::rename(sound.c_str(), elsewhere.path("sound.wav").c_str());

    // Nobody could answer a folder chooser here: the tool must neither ask nor wait.
    const auto result =
        runRender(quoted(instrument) + " " + quoted(midi) + " " + quoted(folder.path("out.wav")));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("sample not found, left out: " + sound), std::string::npos) << result.output;
}

namespace
{
size_t differences(const std::vector<float>& a, const std::vector<float>& b)
{
    size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}
} // namespace

// A looped sample streamed with the default buffers of 44100 frames, whose loop ends exactly where
// a buffer ends, plays its loop as memory does instead of running on past it.
TEST_F(RenderTool, AStreamedLoopEndingAtABufferBoundarySoundsAsFromMemory)
{
    const std::string midi = folder.path("held.mid");
    writeMidi(midi, {{60, 0, 4 * 960}}); // four seconds at the sample's own pitch
    const pack::WavLoop twoSeconds{0, 2 * 44100 - 1};
    const pack::WavLoop endsInABuffer{1000, 2 * 44100 + 999};
    for (const pack::WavLoop& loop : {twoSeconds, endsInABuffer})
    {
        SCOPED_TRACE(loop.end);
        const auto fromMemory = render(writeInstrument("memory.vrq", false, false, 44100, loop), midi);
        ASSERT_GT(fromMemory.size(), 2u * 4 * 44100);
        for (const bool embedded : {false, true})
        {
            SCOPED_TRACE(embedded ? "embedded audio" : "audio beside the instrument");
            const auto streamed = render(writeInstrument("streamed.vrq", true, embedded, 44100, loop), midi);
            EXPECT_EQ(differences(streamed, fromMemory), 0u);
        }
    }
}

// A note at the very start of the MIDI file sounds at the first sample, whatever the block size:
// the controller resets that a load posts before the first block do not push it to the block's end.
TEST_F(RenderTool, ANoteAtTimeZeroSoundsAtTheFirstSample)
{
    const std::string midi = folder.path("at-zero.mid");
    writeMidi(midi, {{60, 0, 480}});
    const std::string instrument = writeInstrument("i.vrq", false, false, 44100);
    for (const int block : {64, 512, 2048})
    {
        SCOPED_TRACE(block);
        const auto samples = render(instrument, midi, "--block " + std::to_string(block));
        ASSERT_GT(samples.size(), 2u);
        EXPECT_NE(samples[0], 0.0f) << "left channel of the first sample";
    }
}

// A release-triggered sample fades with the time its key was held in the music, not with the time
// the render took: offline, one second of holding plays it at velocity 0 as live playback does.
TEST_F(RenderTool, ReleaseTriggersFadeWithTheHeldTimeOfTheMusic)
{
    pack::WavAudio silence;
    silence.samples.assign(2 * 44100, 0);
    pack::WavAudio level; // a quarter of full scale
    level.samples.assign(2 * 44100, 8192);
    const std::string silent = folder.path("silence.wav");
    const std::string constant = folder.path("level.wav");
    ASSERT_TRUE(pack::writeWav(silent, silence));
    ASSERT_TRUE(pack::writeWav(constant, level));
    auto description = testfiles::instrumentOf({{silent}, {constant}});
    description.record.diskStreaming = description.record.storedDiskStreaming = 0;
    description.groups[1].record.releaseTrigger = 1;
    description.groups[1].record.releaseTriggerFade = 1000.0f;
    const std::string instrument = write(description, "release.vrq");
    buildSharedTables(); // for the expected gains

    struct Case
    {
        int heldTicks; // 960 ticks a second
        int velocity;
    };
    for (const Case c : {Case{960, 0}, Case{1920, 0}, Case{240, 75}, Case{480, 50}})
    {
        SCOPED_TRACE(c.heldTicks);
        const std::string midi = folder.path("held.mid");
        writeMidi(midi, {{60, 0, c.heldTicks}});
        const auto samples = render(instrument, midi);
        const auto noteOff = static_cast<size_t>(c.heldTicks) * 44100 / 960;
        ASSERT_GT(samples.size(), 2 * (noteOff + 100));
        // Velocity 100 is gone; the release sample plays at the faded velocity from its first frame.
        const float expected =
            0.25f * gainForDb(-48.0f + velocityCurveValue(velocityCurveNormal, c.velocity) * 48.0f);
        EXPECT_FLOAT_EQ(samples[2 * (noteOff + 10)], expected);
        EXPECT_FLOAT_EQ(samples[2 * (noteOff + 50) + 1], expected);
    }
}

// 32-bit WAV files play in a 16-bit instrument by their top 16 bits, beside it or embedded, exactly
// as the same audio at 16 bits does.
TEST_F(RenderTool, ThirtyTwoBitAudioPlaysInASixteenBitInstrument)
{
    const std::string midi = folder.path("notes.mid");
    writeMidi(midi, {{60, 0, 960}, {67, 480, 960}});
    const auto sixteen = render(writeInstrument("sixteen.vrq", true, false, 4096), midi);
    float peak = 0.0f;
    for (const float v : sixteen)
        peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak, 0.01f);
    for (const bool embedded : {false, true})
    {
        SCOPED_TRACE(embedded ? "embedded audio" : "audio beside the instrument");
        const auto thirtyTwo = render(
            writeInstrument("thirty-two.vrq", true, embedded, 4096, pack::WavLoop{20000, 100000}, 32), midi);
        EXPECT_EQ(differences(thirtyTwo, sixteen), 0u);
    }
}
