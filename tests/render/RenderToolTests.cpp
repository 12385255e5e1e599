// The offline render tool end to end: it hosts the real processor, loads an instrument file given
// on its command line and plays a MIDI file through it, streaming from disk or from memory, with
// the audio beside the instrument or embedded in it; and it refuses bad input with a message.

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{
struct RunResult
{
    int exitCode = -1;
    std::string output; // standard output and error together
};

RunResult runRender(const std::string& arguments)
{
    const std::string command = std::string("\"") + VORNEL_RENDER_TOOL + "\" " + arguments + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// A format 0 MIDI file at 480 ticks per beat and 120 beats per minute: notes as (key, start tick,
// length in ticks), all on channel 1 at velocity 100.
void writeMidi(const std::string& path, const std::vector<std::array<int, 3>>& notes)
{
    struct Event
    {
        int tick;
        uint8_t status, key, velocity;
    };
    std::vector<Event> events;
    for (const auto& n : notes)
    {
        events.push_back({n[1], 0x90, static_cast<uint8_t>(n[0]), 100});
        events.push_back({n[1] + n[2], 0x80, static_cast<uint8_t>(n[0]), 0});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    int previous = 0;
    for (const Event& e : events)
    {
        uint32_t delta = static_cast<uint32_t>(e.tick - previous);
        previous = e.tick;
        std::vector<uint8_t> groups = {static_cast<uint8_t>(delta & 0x7f)};
        while ((delta >>= 7) != 0)
            groups.insert(groups.begin(), static_cast<uint8_t>((delta & 0x7f) | 0x80));
        track.insert(track.end(), groups.begin(), groups.end());
        track.insert(track.end(), {e.status, e.key, e.velocity});
    }
    track.insert(track.end(), {0x00, 0xff, 0x2f, 0x00});
    testfiles::Bytes file;
    file.text("MThd");
    for (const uint8_t b : {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0})
        file.u8(b);
    file.text("MTrk");
    for (int shift = 24; shift >= 0; shift -= 8)
        file.u8(static_cast<uint8_t>(track.size() >> shift));
    file.append(track);
    ASSERT_TRUE(testfiles::writeFile(path, file.data));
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
    std::string writeInstrument(const std::string& name, bool streaming, bool embedded, int bufferFrames)
    {
        const std::string wav = folder.path("sound.wav");
        auto audio = testfiles::rampAudio(3 * 44100, 2);
        audio.loops.push_back({20000, 100000});
        audio.rootKey = 60;
        EXPECT_TRUE(pack::writeWav(wav, audio));
        auto description = testfiles::instrumentOf({{wav}}, embedded);
        description.record.diskStreaming = description.record.storedDiskStreaming = streaming ? 1 : 0;
        description.record.streamBufferFrames = description.record.storedStreamBufferFrames = bufferFrames;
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
