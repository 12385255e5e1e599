// The audio thread allocates, frees and locks nothing while an editor shows the face: block
// processing with host notes for the face, controllers that change the settings the face shows
// (5, 7, 8, 10, 91) and key switches that change the active groups, while the message thread runs
// the editor's timer, refreshes and note buttons. This binary replaces the global operator new
// and delete, malloc and free, and the pthread mutex lock to count what the audio thread does
// while a flag is set.

#include "support/RealtimeCounters.h"
#include "support/TempFolder.h"

#include "editor/CVRNGUI.h"
#include "engine/MGroup.h"
#include "plugin/CNoDialogs.h"
#include "plugin/CVRN.h"
#include "plugin/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

using namespace realtimecounters;

// JUCE's containers take their memory from malloc directly: count that too.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void __libc_free(void* p);

extern "C" void* malloc(std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, size);
}

extern "C" void free(void* p)
{
    if (p != nullptr && counting)
        ++releases;
    __libc_free(p);
}

namespace
{
constexpr int blockSize = 256;
constexpr int blockCount = 400;
constexpr int keySwitchA = 24; // the demo's two key switches
constexpr int keySwitchB = 26;

// Every block carries controllers of the settings the face shows, every fourth a key switch (the
// demo's note buttons play them), and a note for the keyboard.
juce::MidiBuffer eventsOfBlock(int block)
{
    juce::MidiBuffer midi;
    const int value = (block * 7) % 128;
    int position = 0;
    for (const int controller : {5, 7, 8, 10, 91})
        midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), position += 8);
    if (block % 4 == 0)
        midi.addEvent(juce::MidiMessage::noteOn(1, block % 8 == 0 ? keySwitchA : keySwitchB,
                                                static_cast<juce::uint8>(100)),
                      position += 8);
    // Each note sounds until the next block, so that the face shows it in between.
    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (block + 23) % 24), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block % 24, static_cast<juce::uint8>(90)), position += 8);
    return midi;
}
} // namespace

TEST(EditorRealtime, ProcessingWithAVisibleFaceAllocatesFreesAndLocksNothing)
{
    TempFolder temp;
    const std::filesystem::path library = temp.path("Library");
    std::filesystem::create_directories(library);
    std::filesystem::copy_file(VORNEL_DEMO_INSTRUMENT, library / "Demo.vrq");

    CVRNSetup setup;
    setup.instrumentsFolder = juce::String(library.string());
    setup.settingsFile = juce::File(temp.path("Settings/pluginsettings.dat"));
    setup.dialogs = std::make_unique<CNoDialogs>();
    CVRN processor(std::move(setup));
    ASSERT_TRUE(processor.lastLoadSucceeded);
    processor.prepareToPlay(44100.0, blockSize);

    auto editor = std::make_unique<CVRNGUI>(processor);
    editor->setVisible(true);
    CPlayerGUI* face = editor->getPlayerFace();
    ASSERT_NE(face, nullptr);
    ASSERT_FALSE(face->keyboards.isEmpty());
    ASSERT_TRUE(processor.hostNotes.isListening());

    std::vector<juce::MidiBuffer> blocks;
    for (int i = 0; i < blockCount; ++i)
        blocks.push_back(eventsOfBlock(i));
    juce::AudioBuffer<float> buffer(32, blockSize);

    // The first blocks may set things up; then every block is counted.
    for (int i = 0; i < 8; ++i)
    {
        juce::MidiBuffer warmUp = eventsOfBlock(i);
        processor.processBlock(buffer, warmUp);
    }
    editor->timerCallback();

    // The message thread runs the editor's tick after every block, while the audio thread goes on
    // with the next one; the audio thread never gets more than one block ahead.
    std::atomic<int> rendered{0};
    std::atomic<int> looked{0};
    std::atomic<bool> showedNotes{false};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < blockCount; ++i)
            {
                while (looked.load() < i - 1)
                    std::this_thread::yield();
                counting = true;
                processor.processBlock(buffer, blocks[static_cast<size_t>(i)]);
                counting = false;
                rendered = i + 1;
            }
        });
    while (looked < blockCount)
    {
        const int done = rendered.load();
        if (done == looked.load())
        {
            std::this_thread::yield();
            continue;
        }
        editor->timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        for (int note = 48; note < 72; ++note)
            if (face->keyboardState.isNoteOn(1, note))
                showedNotes = true;
        looked = done;
    }
    audio.join();

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(mutexLocks.load(), 0);

    // The face was live all along: it showed host notes and follows the controllers.
    editor->timerCallback();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(showedNotes.load());
    EXPECT_TRUE(face->keyboardState.isNoteOn(1, keySwitchA) && face->keyboardState.isNoteOn(1, keySwitchB));
    const float lastVolume = static_cast<float>(127 - ((blockCount - 1) * 7) % 128) / 127.0f * -60.0f;
    EXPECT_NEAR(processor.instrument.record.volume, lastVolume, 1e-4f);
    editor.reset();
}

int main(int argc, char** argv)
{
    // No display is needed: the editor is never put on a screen.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        setenv("DISPLAY", ":none", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceTestEnvironment);
    return RUN_ALL_TESTS();
}
