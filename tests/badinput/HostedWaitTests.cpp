// The built VST 2.4 plug-in never keeps its host waiting on a question. Removing it while it waits
// for something (the user's answer to its folder question, or a search through a large folder)
// returns within a second: the host's removal holds the message thread's lock while it deletes the
// plug-in, so nothing the plug-in waits for may need the message thread. Opening it while its
// first instrument misses a sample puts up no window (the host may only be scanning its plug-ins).
// A call that hangs ends the program after a while, so that the test fails instead of waiting for
// its time-out.

#include "DamagedFiles.h"
#include "HostedVst2.h"

#include "support/CommandRun.h"
#include "support/FileBuilders.h"
#include "support/HangWatchdog.h"
#include "support/TempFolder.h"

#include "face/XErrorHandler.h"
#include "face/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using badinput::HostedPlugin;

// What the plug-in may take to go: its destructor's own limit.
constexpr auto removalLimit = 1000ms;
constexpr const char* questionTitle = "Locate Sample Folder for gone.wav";

// A library of the good instrument and one whose only sample is missing, and a home folder of
// the test's own (where the plug-in searches, and keeps its settings).
class HostedWaits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(badinput::writeGoodInstrument(folder.path("Plugins/Vornel.instruments/Good.vrq")));
        const std::string gone = folder.path("Samples/gone.wav");
        ASSERT_TRUE(pack::writeWav(gone, testfiles::rampAudio(300, 1)));
        auto missing = testfiles::instrumentOf({{gone}});
        missing.name = "Missing Keys";
        std::string error;
        ASSERT_TRUE(
            pack::writeInstrument(missing, folder.path("Plugins/Vornel.instruments/Missing.vrq"), error))
            << error;
        fs::remove(gone);
        setenv("HOME", folder.path("Home/.").c_str(), 1);
    }

    // Opens the plug-in, plays the good instrument and changes the program to the missing one.
    void openAndChangeToTheMissingInstrument(HostedPlugin& plugin)
    {
        ASSERT_TRUE(plugin.opened());
        const auto names = plugin.programNames();
        const auto index = [&](const std::string& name)
        { return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin()); };
        ASSERT_LT(index("Missing Keys"), static_cast<int>(names.size()));
        plugin.call(effSetProgram, 0, index(badinput::goodName));
        ASSERT_TRUE(plugin.playsWithin(30s));
        plugin.call(effSetProgram, 0, index("Missing Keys"));
    }

    std::chrono::steady_clock::duration remove(HostedPlugin& plugin)
    {
        const HangWatchdog watchdog("removing the plug-in");
        return plugin.close();
    }

    // A private X server, where the plug-in's windows can open. Hosts handle the X errors of
    // their plug-ins' windows; a bare server without a window manager raises some.
    static bool withPrivateDisplay(XvfbDisplay& display)
    {
        unsetenv("DISPLAY");
        installXErrorHandler();
        return display.ensureDisplay();
    }

    TempFolder folder;
};

bool questionOnScreen()
{
    return runCommand(std::string("xdotool search --name '") + questionTitle + "'").exitCode == 0;
}
} // namespace

TEST_F(HostedWaits, RemovalWhileTheFolderQuestionIsOpenReturnsWithinASecondAndClosesIt)
{
    XvfbDisplay display;
    ASSERT_TRUE(withPrivateDisplay(display));
    HostedPlugin plugin(folder.path("Plugins/."), true);
    openAndChangeToTheMissingInstrument(plugin);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!questionOnScreen() && std::chrono::steady_clock::now() < deadline)
        plugin.runFor(100ms);
    ASSERT_TRUE(questionOnScreen()) << "the plug-in asks for the folder of gone.wav";

    EXPECT_LT(remove(plugin), removalLimit);
    const auto closing = std::chrono::steady_clock::now() + 5s;
    while (questionOnScreen() && std::chrono::steady_clock::now() < closing)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(questionOnScreen()) << "the question went with the plug-in";
}

TEST_F(HostedWaits, RemovalWhileASearchWalksALargeFolderReturnsWithinASecond)
{
    // A home folder whose walk takes hours: each of forty levels links twice to the next.
    const std::string levels = folder.path("Levels/.");
    for (int level = 0; level < 40; ++level)
    {
        const std::string here = levels + "/" + std::to_string(level);
        const std::string next = levels + "/" + std::to_string(level + 1);
        fs::create_directories(here);
        fs::create_directories(next);
        for (const char* link : {"/a", "/b"})
            fs::create_directory_symlink(next, here + link);
    }
    fs::create_directory_symlink(levels + "/0", folder.path("Home/Deep"));

    HostedPlugin plugin(folder.path("Plugins/."));
    openAndChangeToTheMissingInstrument(plugin);
    plugin.runFor(500ms);
    EXPECT_LT(remove(plugin), removalLimit);
}

TEST_F(HostedWaits, OpeningWhenTheFirstInstrumentMissesASampleShowsNoWindow)
{
    fs::remove(folder.path("Plugins/Vornel.instruments/Good.vrq"));
    XvfbDisplay display;
    ASSERT_TRUE(withPrivateDisplay(display));
    std::unique_ptr<HostedPlugin> plugin;
    {
        const HangWatchdog watchdog("opening the plug-in");
        plugin = std::make_unique<HostedPlugin>(folder.path("Plugins/."), true);
    }
    ASSERT_TRUE(plugin->opened());
    plugin->runFor(1s);
    EXPECT_FALSE(questionOnScreen()) << "no window before an editor opens";
    EXPECT_LT(remove(*plugin), removalLimit);
}
