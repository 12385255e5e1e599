// The built VST3 plug-in, hosted through JUCE's hosting classes, removed while it waits for
// something: the user's answer to its folder question, or a search through a large folder. The
// removal returns within a second, the plug-in's own limit, and the question goes with it. A
// removal that hangs ends the program after a while, so that the test fails instead of waiting
// for its time-out.

#include "support/CommandRun.h"
#include "support/FileBuilders.h"
#include "support/HangWatchdog.h"
#include "support/TempFolder.h"

#include "face/XErrorHandler.h"
#include "face/XvfbDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto removalLimit = 1000ms;
constexpr const char* questionTitle = "Locate Sample Folder for gone.wav";

bool questionOnScreen()
{
    return runCommand(std::string("xdotool search --name '") + questionTitle + "'").exitCode == 0;
}

void pumpFor(std::chrono::milliseconds time)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(time.count()));
}

// The VST3 bundle beside a library of one good instrument ("Good") and one whose only sample is
// missing ("Missing"), and a home folder of the test's own.
class RemovedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path source(VORNEL_VST3_BUNDLE);
        bundle = fs::path(folder.path("Plugins")) / source.filename();
        fs::create_directories(bundle);
        fs::copy(source, bundle, fs::copy_options::recursive);

        pack::WavAudio audio;
        audio.samples.assign(44100, 8000);
        const std::string good = folder.path("Samples/good.wav");
        const std::string gone = folder.path("Samples/gone.wav");
        ASSERT_TRUE(pack::writeWav(good, audio));
        ASSERT_TRUE(pack::writeWav(gone, audio));
        for (const auto& [name, wav] : {std::pair{"Good", good}, std::pair{"Missing", gone}})
        {
            auto description = testfiles::instrumentOf({{wav}});
            description.name = name;
            description.record.diskStreaming = description.record.storedDiskStreaming = 0;
            std::string error;
            ASSERT_TRUE(pack::writeInstrument(
                description, folder.path(std::string("Plugins/Vornel.instruments/") + name + ".vrq"), error))
                << error;
        }
        fs::remove(gone);
        setenv("HOME", folder.path("Home/.").c_str(), 1);
    }

    // Makes the plug-in, plays the good instrument and changes the program to the missing one.
    std::unique_ptr<juce::AudioPluginInstance> createAndChangeToTheMissingInstrument()
    {
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile(descriptions, juce::String(bundle.string()));
        if (descriptions.isEmpty())
            return nullptr;
        juce::String error;
        auto plugin = format.createInstanceFromDescription(*descriptions[0], 44100.0, 512, error);
        if (plugin == nullptr)
            return nullptr;
        plugin->prepareToPlay(44100.0, 512);
        const auto index = [&](const juce::String& name)
        {
            for (int i = 0; i < plugin->getNumPrograms(); ++i)
                if (plugin->getProgramName(i) == name)
                    return i;
            return -1;
        };
        plugin->setCurrentProgram(index("Good"));
        EXPECT_TRUE(heardWithin(*plugin, 30s));
        plugin->setCurrentProgram(index("Missing"));
        return plugin;
    }

    static bool heardWithin(juce::AudioPluginInstance& plugin, std::chrono::seconds deadline)
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end)
        {
            juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), 512);
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            plugin.processBlock(buffer, midi);
            if (buffer.getMagnitude(0, 0, 512) > 0.01f)
                return true;
            pumpFor(10ms);
        }
        return false;
    }

    static std::chrono::steady_clock::duration remove(std::unique_ptr<juce::AudioPluginInstance>& plugin)
    {
        const HangWatchdog watchdog("removing the plug-in");
        const auto start = std::chrono::steady_clock::now();
        plugin.reset();
        return std::chrono::steady_clock::now() - start;
    }

    TempFolder folder;
    fs::path bundle;
    juce::VST3PluginFormat format;
};
} // namespace

TEST_F(RemovedVst3, WhileTheFolderQuestionIsOpenReturnsWithinASecondAndClosesIt)
{
    // Hosts handle the X errors of their plug-ins' windows; a bare server raises some.
    unsetenv("DISPLAY");
    installXErrorHandler();
    XvfbDisplay display;
    ASSERT_TRUE(display.ensureDisplay());
    auto plugin = createAndChangeToTheMissingInstrument();
    ASSERT_NE(plugin, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!questionOnScreen() && std::chrono::steady_clock::now() < deadline)
        pumpFor(100ms);
    ASSERT_TRUE(questionOnScreen()) << "the plug-in asks for the folder of gone.wav";

    EXPECT_LT(remove(plugin), removalLimit);
    const auto closing = std::chrono::steady_clock::now() + 5s;
    while (questionOnScreen() && std::chrono::steady_clock::now() < closing)
        pumpFor(50ms);
    EXPECT_FALSE(questionOnScreen()) << "the question went with the plug-in";
}

TEST_F(RemovedVst3, WhileASearchWalksALargeFolderReturnsWithinASecond)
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
    setenv("DISPLAY", ":none", 1);

    auto plugin = createAndChangeToTheMissingInstrument();
    ASSERT_NE(plugin, nullptr);
    pumpFor(500ms);
    EXPECT_LT(remove(plugin), removalLimit);
}
