// The bad-input table through the built VST 2.4 plug-in, loaded with dlopen as a host loads it
// (this program is the host and its thread the message thread, driven through the editor-idle
// call as Linux hosts drive it). The instrument library beside the plug-in holds every damaged
// file of the table and worse: a FIFO, links to themselves, a folder linked into itself, a file
// whose reads fail, a file name that is not UTF-8, or ten thousand files. The plug-in must open,
// offer the readable instruments as programs, survive a program change to each damaged one and to
// saved states that are cut short or name them, and play the good instrument afterwards.

#include "DamagedFiles.h"
#include "HostedVst2.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using badinput::HostedPlugin;

// A load of these small files takes milliseconds; one that takes this long has hung.
constexpr auto loadDeadline = 30s;
// How long a load of a damaged file is given before the next program change, which would
// otherwise replace it before it ran.
constexpr auto damagedLoadTime = 300ms;

int indexOf(const std::vector<std::string>& names, const std::string& name)
{
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

class HostedBadInput : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(badinput::writeGoodInstrument(library("Good.vrq"))); }

    std::string library(const std::string& name = {}) const
    {
        return name.empty() ? folder.path("Plugins/Vornel.instruments/.")
                            : folder.path("Plugins/Vornel.instruments/" + name);
    }

    std::string plugins() const { return folder.path("Plugins/."); }

    TempFolder folder;
};
} // namespace

TEST_F(HostedBadInput, ALibraryOfDamagedFilesOpensAndEveryLoadFailsCleanlyOrPlays)
{
    const std::vector<badinput::DamagedFile> table = badinput::writeDamagedFiles(library());
    ASSERT_GT(table.size(), 40u);
    // A folder linked into itself, and a good instrument under a name that is not UTF-8.
    ASSERT_EQ(symlink("..", library("Deeper/Up").c_str()), 0);
    constexpr const char* oddName = "Odd Name Keys";
    ASSERT_TRUE(badinput::writeGoodInstrument(library("Odd\xff\xfe-name.vrq"), oddName));

    HostedPlugin plugin(plugins());
    ASSERT_TRUE(plugin.opened());
    const std::vector<std::string> names = plugin.programNames();
    const int good = indexOf(names, badinput::goodName);
    ASSERT_GE(good, 0) << "the good instrument is among the programs";
    EXPECT_EQ(std::count(names.begin(), names.end(), badinput::goodName), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), oddName), 1) << "the one whose file name is not UTF-8";

    const std::vector<uint8_t> goodState = [&]
    {
        plugin.call(effSetProgram, 0, good);
        EXPECT_TRUE(plugin.playsWithin(loadDeadline));
        return plugin.chunk();
    }();
    ASSERT_FALSE(goodState.empty());

    for (int program = 0; program < static_cast<int>(names.size()); ++program)
    {
        SCOPED_TRACE("program " + std::to_string(program) + ", " + names[static_cast<size_t>(program)]);
        plugin.call(effSetProgram, 0, program);
        plugin.runFor(damagedLoadTime);
        plugin.call(effSetProgram, 0, good);
        EXPECT_TRUE(plugin.playsWithin(loadDeadline)) << "the good instrument plays after it";
    }

    // Saved states cut short, of nothing, and naming each damaged file in place of the good one
    // (the file names are as long as "Good.vrq").
    std::vector<std::vector<uint8_t>> states = {{}, {goodState.begin(), goodState.begin() + 1}};
    for (size_t length : {goodState.size() / 4, goodState.size() / 2, goodState.size() - 1})
        states.emplace_back(goodState.begin(), goodState.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string goodFile = "Good.vrq";
    const auto named = std::search(goodState.begin(), goodState.end(), goodFile.begin(), goodFile.end());
    ASSERT_NE(named, goodState.end()) << "the saved state names its instrument's file";
    for (const badinput::DamagedFile& damaged : table)
    {
        std::vector<uint8_t> state = goodState;
        const std::string file = fs::path(damaged.path).filename().string();
        std::copy(file.begin(), file.end(), state.begin() + (named - goodState.begin()));
        states.push_back(state);
    }
    for (size_t s = 0; s < states.size(); ++s)
    {
        SCOPED_TRACE("state " + std::to_string(s) + " of " + std::to_string(states[s].size()) + " bytes");
        plugin.setChunk(states[s]);
        plugin.runFor(damagedLoadTime);
        plugin.call(effSetProgram, 0, good);
        EXPECT_TRUE(plugin.playsWithin(loadDeadline)) << "the good instrument plays after it";
    }
}

TEST_F(HostedBadInput, ALibraryOfTenThousandFilesOpensAndPlays)
{
    // Small files that are not instruments, in a hundred folders, among which the good one lies.
    for (int f = 0; f < 100; ++f)
        for (int i = 0; i < 100; ++i)
        {
            std::ofstream out(library("Folder" + std::to_string(f) + "/File" + std::to_string(i) + ".vrq"));
            out << "not an instrument " << f << ' ' << i;
        }

    const auto opening = std::chrono::steady_clock::now();
    HostedPlugin plugin(plugins());
    ASSERT_TRUE(plugin.opened());
    const std::vector<std::string> names = plugin.programNames();
    EXPECT_LT(std::chrono::steady_clock::now() - opening, loadDeadline) << "the library is scanned in time";
    ASSERT_EQ(names, std::vector<std::string>{badinput::goodName});
    plugin.call(effSetProgram, 0, 0);
    EXPECT_TRUE(plugin.playsWithin(loadDeadline));
}
