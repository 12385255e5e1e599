// The bad-input table through vornel-render, which hosts the real processor: every damaged file
// given as the instrument to play ends the tool with a message and exit code 1 (or, where leaving
// out what cannot be read is as good, plays what is left), never with a crash or a hang; a file
// name that is not UTF-8 plays; and the good instrument plays after all of them.

#include "DamagedFiles.h"

#include "support/CommandRun.h"
#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// A run that takes this long has hung; a crash shows as 128 + its signal (as `timeout` reports
// a command it had to kill).
constexpr int runSeconds = 60;

RunResult runRender(const std::string& instrument, const std::string& midi, const std::string& output)
{
    return runCommand("timeout -s KILL " + std::to_string(runSeconds) + " \"" VORNEL_RENDER_TOOL "\" \"" +
                      instrument + "\" \"" + midi + "\" \"" + output + "\"");
}

// A format 0 MIDI file at 480 ticks per beat: key 60 for one beat.
void writeMidi(const std::string& path)
{
    const std::vector<uint8_t> track = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    testfiles::Bytes file;
    file.text("MThd").u32(0x06000000).u16(0).u16(0x0100).u16(0xE001);
    file.text("MTrk").u32(__builtin_bswap32(static_cast<uint32_t>(track.size()))).append(track);
    testfiles::writeFile(path, file.data);
}

// Whether the rendered WAV file (32-bit floating point) holds a value that is not silence.
bool audible(const std::string& wav)
{
    const std::vector<uint8_t> bytes = testfiles::readFile(wav);
    const int64_t data = testfiles::find(bytes, "data");
    if (data < 0)
        return false;
    for (size_t i = static_cast<size_t>(data) + 8; i + sizeof(float) <= bytes.size(); i += sizeof(float))
    {
        float value = 0.0f;
        std::memcpy(&value, bytes.data() + i, sizeof value);
        if (std::abs(value) > 0.01f)
            return true;
    }
    return false;
}

class RenderBadInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeMidi(midi);
        ASSERT_TRUE(badinput::writeGoodInstrument(good));
    }

    TempFolder folder;
    const std::string midi = folder.path("phrase.mid");
    const std::string good = folder.path("Good.vrq");
    const std::string output = folder.path("out.wav");
};
} // namespace

TEST_F(RenderBadInput, EveryDamagedInstrumentFailsWithAMessageOrPlays)
{
    const std::vector<badinput::DamagedFile> table = badinput::writeDamagedFiles(folder.path("table/."));
    ASSERT_GT(table.size(), 40u);
    for (const badinput::DamagedFile& damaged : table)
    {
        SCOPED_TRACE(damaged.what + " (" + damaged.path + ")");
        const RunResult run = runRender(damaged.path, midi, output);
        switch (damaged.outcome)
        {
        case badinput::Outcome::fails:
            EXPECT_EQ(run.exitCode, 1) << run.output;
            break;
        case badinput::Outcome::failsOrPlays:
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << ": " << run.output;
            break;
        case badinput::Outcome::failsOrLoadsEmpty:
            EXPECT_TRUE(run.exitCode == 1 || (run.exitCode == 0 && !audible(output)))
                << run.exitCode << ": " << run.output;
            break;
        }
        if (run.exitCode == 1)
        {
            EXPECT_NE(run.output.find("vornel-render: "), std::string::npos) << run.output;
        }
    }

    const RunResult run = runRender(good, midi, output);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(audible(output));
}

TEST_F(RenderBadInput, AnInstrumentWhoseNameIsNotUtf8Plays)
{
    const std::string oddName = folder.path("Odd\xff\xfe\xc3-name.vrq");
    fs::copy_file(good, oddName);
    const RunResult run = runRender(oddName, midi, output);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(audible(output));
}
