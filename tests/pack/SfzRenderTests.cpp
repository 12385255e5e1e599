// SFZ instruments and unpacked instruments played through the real processor by vornel-render.
// Every test sample holds one level, or one pitch, so the render shows which sample played when:
// layers, a round robin, key switches, a release trigger, a loop from the WAV file and pitches,
// with inheritance across headers and #define. An instrument unpacked and packed again renders
// the same as before.

#include "PackTestSupport.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

constexpr double sinePeriodFrames = 100.0; // 441 Hz at 44100 Hz
constexpr double masterGain = 0.5;         // the second <master>'s volume
// An imported instrument plays as loud as another SFZ player plays the file: 11.5 dB down.
const double importGain = std::pow(10.0, -11.5 / 20.0);

// A library of one SFZ file, its samples and a MIDI phrase through every part of it.
class SfzLibrary : public ::testing::Test
{
protected:
    SfzLibrary()
    {
        // vornel-render's processor opens JUCE's desktop; without DISPLAY, JUCE would try display
        // 0, where another program's short-lived X server may be running. A name no server
        // answers to keeps it without one.
        if (const char* display = std::getenv("DISPLAY"); display == nullptr || *display == 0)
            setenv("DISPLAY", ":none", 1);
        const std::pair<const char*, double> levels[] = {
            {"soft", 0.10}, {"loud", 0.20}, {"rr1", 0.30}, {"rr2", 0.40}, {"rr3", 0.50},
            {"ksA", 0.60},  {"ksB", 0.70},  {"att", 0.15}, {"rel", 0.80}, {"always", 0.05},
        };
        for (const auto& [name, level] : levels)
            EXPECT_TRUE(packtest::writeLevelWav(folder.path(std::string("lib/samples/") + name + ".wav"),
                                                level, 400));
        EXPECT_TRUE(
            packtest::writeLoopedWav(folder.path("lib/samples/loop.wav"), 0.12, 0.24, 0.36, 400, 100, 199));
        EXPECT_TRUE(packtest::writeSineWav(folder.path("lib/samples/sine.wav"),
                                           static_cast<int>(sinePeriodFrames), 4));
        EXPECT_TRUE(
            packtest::writeText(folder.path("lib/library.sfz"), R"(// layers, a round robin, key switches,
// a release trigger, a loop and pitches
#define $SOFT 63
#define $LOUD 64
<control> default_path=samples\
<global> amp_veltrack=0 ampeg_release=0.001 sw_default=24
<group> lokey=48 hikey=59 pitch_keycenter=48
<region> sample=soft.wav hivel=$SOFT
<region> sample=loud.wav lovel=$LOUD
<group> key=62 seq_length=3
<region> sample=rr2.wav seq_position=2
<region> sample=rr1.wav seq_position=1
<region> sample=rr3.wav seq_position=3
<group> sw_lokey=24 sw_hikey=25 key=64
<region> sample=ksA.wav sw_last=24
<region> sample=ksB.wav sw_last=25
<group> key=66
<region> sample=att.wav
<region> sample=rel.wav trigger=release
<master> volume=-6.0206
<region> sample=loop.wav key=68
<region> sample=sine.wav lokey=72 hikey=84 pitch_keycenter=72
<region> sample=always.wav key=70 volume=0
)"));
        EXPECT_TRUE(packtest::writeMidi(midi, {
                                                  {50, 0, 96, 40},
                                                  {50, 192, 96, 100},
                                                  {62, 384, 96, 100},
                                                  {62, 576, 96, 100},
                                                  {62, 768, 96, 100},
                                                  {62, 960, 96, 100},
                                                  {64, 1152, 96, 100},
                                                  {70, 1344, 96, 100},
                                                  {25, 1536, 48, 100},
                                                  {64, 1632, 96, 100},
                                                  {70, 1824, 96, 100},
                                                  {24, 2016, 48, 100},
                                                  {64, 2112, 96, 100},
                                                  {66, 2304, 96, 100},
                                                  {68, 2592, 480, 100},
                                                  {72, 3264, 192, 100},
                                                  {84, 3552, 192, 100},
                                                  {79, 3840, 192, 100},
                                              }));
    }

    std::string packSfz(const std::vector<std::string>& options, const std::string& name)
    {
        std::vector<std::string> arguments = options;
        arguments.push_back(folder.path("lib/library.sfz"));
        arguments.push_back(folder.path(name));
        const packtest::RunResult result = packtest::run(VORNEL_PACK_TOOL, arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return folder.path(name);
    }

    std::vector<float> render(const std::string& instrument, const std::string& phrase)
    {
        const std::string out = folder.path("render.wav");
        const packtest::RunResult result = packtest::run(VORNEL_RENDER_TOOL, {instrument, phrase, out});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("not found"), std::string::npos) << result.output;
        return packtest::readRenderLeft(out);
    }

    TempFolder folder;
    const std::string midi = folder.path("phrase.mid");
};
} // namespace

TEST_F(SfzLibrary, PlaysAsItsRegionsSay)
{
    const std::vector<float> left = render(packSfz({}, "library.vrq"), midi);
    struct Level
    {
        const char* what;
        int tick;        // of the note
        int framesAfter; // where the level is read
        double level;
    };
    const Level levels[] = {
        {"the soft layer at velocity 40", 0, 200, 0.10},
        {"the loud layer at velocity 100", 192, 200, 0.20},
        {"round robin position 1", 384, 200, 0.30},
        {"round robin position 2", 576, 200, 0.40},
        {"round robin position 3", 768, 200, 0.50},
        {"round robin position 1 again", 960, 200, 0.30},
        {"the default key switch before any is pressed", 1152, 200, 0.60},
        {"a region without key switch", 1344, 200, 0.05},
        {"the key switch pressed", 1632, 200, 0.70},
        {"a region without key switch after a switch", 1824, 200, 0.05},
        {"the first key switch pressed again", 2112, 200, 0.60},
        {"the held note, without its release sample", 2304, 200, 0.15},
        {"the release sample after the note-off", 2400, 200, 0.80},
        {"nothing once the release sample ended", 2400, 1000, 0.0},
        {"the loop's sample before its loop", 2592, 50, 0.12 * masterGain},
        {"the loop", 2592, 150, 0.24 * masterGain},
        {"the loop, far beyond the end of the sample", 2592, 10000, 0.24 * masterGain},
        {"after the looped note's release", 3072, 500, 0.0},
    };
    for (const Level& l : levels)
    {
        const auto frame = static_cast<size_t>(packtest::frameOfTick(l.tick) + l.framesAfter);
        ASSERT_LT(frame, left.size()) << l.what;
        EXPECT_NEAR(left[frame], l.level * importGain, 1e-3 * importGain) << l.what;
    }

    struct Pitch
    {
        int key;
        int tick;
    };
    for (const Pitch p : {Pitch{72, 3264}, Pitch{84, 3552}, Pitch{79, 3840}})
    {
        const double frequency = 44100.0 / sinePeriodFrames * std::pow(2.0, (p.key - 72) / 12.0);
        const double measured =
            packtest::crossingsPerSecond(left, packtest::frameOfTick(p.tick) + 500, 6000) / 2.0;
        EXPECT_NEAR(measured, frequency, frequency * 0.02) << "key " << p.key;
    }
}

TEST_F(SfzLibrary, UnpackingAndPackingAgainPlaysTheSame)
{
    struct Case
    {
        const char* what;
        std::string instrument;
        std::string phrase;
        bool sameBytes; // audio beside the instrument is named from the new folder
    };
    const Case cases[] = {
        {"the demo instrument", VORNEL_DEMO_DIR "/Demo.vrq", VORNEL_DEMO_DIR "/phrase.mid", true},
        {"an SFZ import", packSfz({}, "library.vrq"), midi, true},
        {"an SFZ import with its audio beside it", packSfz({"--beside"}, "beside.vrq"), midi, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string unpacked =
            folder.path(std::string("unpacked/") + fs::path(c.instrument).stem().string());
        const packtest::RunResult unpack =
            packtest::run(VORNEL_PACK_TOOL, {"--unpack", c.instrument, unpacked});
        ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
        EXPECT_EQ(unpack.output, "") << "nothing is lost";
        const std::string repacked = unpacked + "/" + fs::path(c.instrument).filename().string();
        const packtest::RunResult pack = packtest::run(VORNEL_PACK_TOOL, {unpacked, repacked});
        ASSERT_EQ(pack.exitCode, 0) << pack.output;
        if (c.sameBytes)
        {
            EXPECT_EQ(testfiles::readFile(repacked), testfiles::readFile(c.instrument));
        }

        const std::vector<float> before = render(c.instrument, c.phrase);
        const std::vector<float> after = render(repacked, c.phrase);
        ASSERT_GT(before.size(), 44100u);
        EXPECT_EQ(before, after);
    }
}
