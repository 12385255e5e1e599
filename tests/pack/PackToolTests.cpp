// vornel-pack as a user runs it: which input it reads by its options and extension, the notes
// and messages it prints, and the instrument file it leaves, whole or not at all.

#include "PackTestSupport.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// Runs the tool built as VORNEL_PACK_TOOL through packtest::run, which quotes each argument. The
// tests then read the exit code and search the printed output for messages.
packtest::RunResult runPack(const std::vector<std::string>& arguments)
{
    return packtest::run(VORNEL_PACK_TOOL, arguments);
}

// Each test gets a fresh TempFolder holding four inputs. One is a 300-frame WAV at level 0.5.
// Another is an SFZ whose two regions both use cutoff, so the cutoff note counts 2 regions. A
// third is the same kind of SFZ text under a .txt name. The last is a description folder whose
// instrument.txt names the sample by a path relative to desc.
class PackTool : public ::testing::Test
{
protected:
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing function
    // and cannot be used in a constructor.
    PackTool()
    {
        EXPECT_TRUE(packtest::writeLevelWav(folder.path("lib/samples/a.wav"), 0.5, 300));
        EXPECT_TRUE(
            packtest::writeText(folder.path("lib/piano.sfz"),
                                "<region> sample=samples/a.wav cutoff=300\n<region> sample=samples/a.wav "
                                "cutoff=200 lokey=70\n"));
        EXPECT_TRUE(packtest::writeText(folder.path("lib/piano.txt"), "<region> sample=samples/a.wav\n"));
        EXPECT_TRUE(packtest::writeText(folder.path("desc/instrument.txt"),
                                        "name = Described\n[group G]\n[sample ../lib/samples/a.wav]\n"));
    }

    TempFolder folder;
};
} // namespace

TEST_F(PackTool, ReadsTheInputItsOptionsOrExtensionName)
{
    // Exit code 0 means an instrument was written, 1 means the input was refused, and 2 means the
    // command line was refused. When message is given, it must be printed exactly once.
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message; // in the output, when given
    };
    // One output path is shared by every case and removed before each run, so whether it exists
    // afterwards tells only that case's outcome.
    const std::string out = folder.path("out.vrq");
    const Case cases[] = {
        {{folder.path("lib/piano.sfz"), out},
         0,
         "opcode cutoff has no counterpart and is ignored (2 regions)"},
        {{"--from", "sfz", folder.path("lib/piano.txt"), out}, 0, nullptr},
        {{"--beside", folder.path("lib/piano.sfz"), out}, 0, nullptr},
        {{folder.path("desc"), out}, 0, nullptr},
        {{folder.path("desc/instrument.txt"), out}, 0, nullptr},
        {{"--from", "description", folder.path("lib/piano.sfz"), out}, 1, "line 1:"},
        {{folder.path("lib/piano.txt"), out}, 1, "line 1:"},
        {{"--from", "xml", folder.path("lib/piano.sfz"), out}, 2, "--from takes"},
        {{"--beside", folder.path("desc"), out}, 2, "--beside is for SFZ"},
        {{"--unpack", "--beside", out, folder.path("x")}, 2, "--unpack takes no other option"},
        {{"--fast", folder.path("lib/piano.sfz"), out}, 2, "unknown option --fast"},
        {{folder.path("lib/piano.sfz")}, 2, "usage:"},
    };
    for (const Case& c : cases)
    {
        // The joined arguments label each case in a failure report.
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += a + " ";
        SCOPED_TRACE(shown);
        fs::remove(out);
        const packtest::RunResult result = runPack(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        // An output file must exist exactly when the run succeeded, whatever the failure.
        EXPECT_EQ(fs::exists(out), c.exitCode == 0);
        if (c.message != nullptr)
        {
            const size_t first = result.output.find(c.message);
            EXPECT_NE(first, std::string::npos) << result.output;
            // A second search starting just past the first match must find nothing. This checks,
            // for example, that the cutoff note used by two regions is printed once rather than
            // per region.
            EXPECT_EQ(result.output.find(c.message, first + 1), std::string::npos)
                << "said once: " << result.output;
        }
    }
}

TEST_F(PackTool, BesideKeepsTheAudioInItsWavFiles)
{
    // The same SFZ is packed twice, once with its audio embedded and once with --beside.
    ASSERT_EQ(runPack({folder.path("lib/piano.sfz"), folder.path("embedded.vrq")}).exitCode, 0);
    ASSERT_EQ(runPack({"--beside", folder.path("lib/piano.sfz"), folder.path("beside.vrq")}).exitCode, 0);
    const auto beside = testfiles::readFile(folder.path("beside.vrq"));
    // The beside file must name the sample's path relative to its own location.
    EXPECT_GT(testfiles::find(beside, "lib/samples/a.wav"), 0);
    // The 300 frames of 16-bit audio take 600 bytes. The embedded file must therefore be more than
    // 500 bytes larger than the beside one, which holds no audio.
    EXPECT_LT(beside.size() + 500, testfiles::readFile(folder.path("embedded.vrq")).size());
}

// A failure leaves what was at the output path as it was, and nothing half written beside it.
TEST_F(PackTool, AFailureLeavesNoPartialInstrument)
{
    // The output sits alone in its own folder, so counting that folder's entries reveals any
    // leftover temporary file.
    const std::string out = folder.path("out/kept.vrq");
    ASSERT_TRUE(packtest::writeText(out, "an instrument from before"));
    struct Case
    {
        const char* sfz;
        const char* message;
    };
    const Case cases[] = {
        {"<region> sample=samples/a.wav\n<region> sample=samples/missing.wav\n", "piano.sfz:2: the sample"},
        {"<region> sample=samples/a.wav\n\n<region> sample=samples/a.wav lokey=300\n",
         "piano.sfz:3: lokey=300"},
        {"#include \"loop.sfz\"\n", "loop.sfz:1:"},
        {"<region> sample=samples/a.wav\n<regon> sample=samples/a.wav\n", "piano.sfz:2: unknown header"},
        {"<region> sample=samples/a.wav tune=+-3\n", "piano.sfz:1: tune=+-3 is not a number"},
    };
    // loop.sfz includes itself, which makes the third case a cycle.
    ASSERT_TRUE(packtest::writeText(folder.path("lib/loop.sfz"), "#include \"loop.sfz\"\n"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sfz);
        ASSERT_TRUE(packtest::writeText(folder.path("lib/piano.sfz"), c.sfz));
        const packtest::RunResult result = runPack({folder.path("lib/piano.sfz"), out});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(packtest::readText(out), "an instrument from before");
        // Exactly one entry remains, the old kept.vrq, with no temporary file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("out")), fs::directory_iterator()), 1);
    }

    // Writing that fails halfway, at a group name too long for the file, leaves nothing either.
    ASSERT_TRUE(
        packtest::writeText(folder.path("desc/instrument.txt"),
                            "[group " + std::string(1500, 'g') + "]\n[sample ../lib/samples/a.wav]\n"));
    // A 1500-character group name reads fine but fails while the file is being written, which
    // tests cleanup after a partly written output.
    const packtest::RunResult tooLong = runPack({folder.path("desc"), out});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.output.find("group name too long"), std::string::npos) << tooLong.output;
    EXPECT_EQ(packtest::readText(out), "an instrument from before");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path("out")), fs::directory_iterator()), 1);

    ASSERT_TRUE(packtest::writeText(folder.path("lib/piano.sfz"), "<region> sample=samples/a.wav\n"));
    // Output into folders that do not exist fails with exit 1, and none of those folders is
    // created.
    EXPECT_EQ(runPack({folder.path("lib/piano.sfz"), folder.path() + "/nowhere/x/y.vrq"}).exitCode, 1);
    EXPECT_FALSE(fs::exists(folder.path("nowhere")));
}

TEST_F(PackTool, UnpacksIntoAFolderThatPacksBackToTheSameFile)
{
    // Unpacking a packed SFZ must give a folder that, packed again as a description, reproduces
    // the first file byte for byte.
    ASSERT_EQ(runPack({folder.path("lib/piano.sfz"), folder.path("piano.vrq")}).exitCode, 0);
    const packtest::RunResult unpacked =
        runPack({"--unpack", folder.path("piano.vrq"), folder.path("piano")});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.output;
    // A successful unpack prints nothing.
    EXPECT_EQ(unpacked.output, "");
    // The repacked file is written inside the unpacked folder itself, so packing must tolerate its
    // output sitting among its inputs.
    ASSERT_EQ(runPack({folder.path("piano"), folder.path("piano/piano.vrq")}).exitCode, 0);
    EXPECT_EQ(testfiles::readFile(folder.path("piano/piano.vrq")),
              testfiles::readFile(folder.path("piano.vrq")));

    // Unpacking again into the now filled folder is refused rather than overwriting it.
    const packtest::RunResult again = runPack({"--unpack", folder.path("piano.vrq"), folder.path("piano")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find("not an empty folder"), std::string::npos) << again.output;
    // Unpacking a file that is not an instrument, here the SFZ text, exits with 1.
    const packtest::RunResult notInstrument =
        runPack({"--unpack", folder.path("lib/piano.sfz"), folder.path("x")});
    EXPECT_EQ(notInstrument.exitCode, 1);
    EXPECT_NE(notInstrument.output.find("not an instrument file"), std::string::npos) << notInstrument.output;
}
