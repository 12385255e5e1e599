// The saved state: its bytes, and what restoring it loads and lays over the instrument.

#include "ProcessorHarness.h"

#include "engine/MGroup.h"
#include "plugin/StateBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
int32_t int32At(const juce::MemoryBlock& block, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, static_cast<const char*>(block.getData()) + offset, sizeof value);
    return value;
}

juce::MemoryBlock savedState(CVRN& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

void restore(CVRN& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// Only the group at index is active, and it is the current group.
void selectOnly(MInstrument& instrument, size_t index)
{
    for (auto& group : instrument.groups)
        instrument.deactivateGroup(group.get());
    instrument.activateGroup(instrument.groups[index].get());
    instrument.currentGroup = instrument.groups[index].get();
}

std::vector<int> activeGroupIndices(const MInstrument& instrument)
{
    std::vector<int> indices;
    for (size_t i = 0; i < instrument.groups.size(); ++i)
        for (const MGroup* active : instrument.activeGroups)
            if (active == instrument.groups[i].get())
                indices.push_back(static_cast<int>(i));
    return indices;
}

struct ThreeGroups
{
    ThreeGroups()
    {
        h.writeWav("a.wav");
        h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}, {"a.wav"}});
        processor = h.makeProcessor();
    }

    ProcessorHarness h;
    std::unique_ptr<CVRN> processor;
};
} // namespace

TEST(SavedState, IsTheFileNameThenTheRecordsAtTheirOffsets)
{
    ThreeGroups t;
    MInstrument& instrument = t.processor->instrument;
    instrument.record.volume = -6.5f;
    instrument.groups[2]->record.output = 3;
    selectOnly(instrument, 1);

    const juce::MemoryBlock state = savedState(*t.processor);
    const size_t remainder = std::strlen("Grand.vrq") + 1;
    ASSERT_EQ(state.getSize(), remainder + 600 + 3 * sizeof(GroupRecord));
    EXPECT_EQ(std::memcmp(state.getData(), "Grand.vrq", remainder), 0);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + remainder, &instrument.record,
                          sizeof(InstrumentRecord)),
              0);
    EXPECT_EQ(int32At(state, remainder + 592), 3);
    EXPECT_EQ(int32At(state, remainder + 596), 1);
    for (size_t g = 0; g < 3; ++g)
        EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + remainder + 600 + 580 * g,
                              &instrument.groups[g]->record, sizeof(GroupRecord)),
                  0)
            << g;
}

TEST(SavedState, OfAnEmptyLibraryStartsWithAZeroByteAndRestoresNothing)
{
    ProcessorHarness h;
    auto processor = h.makeProcessor();
    const juce::MemoryBlock state = savedState(*processor);
    ASSERT_GE(state.getSize(), 601u);
    EXPECT_EQ(static_cast<const char*>(state.getData())[0], 0);

    processor->instrument.record.volume = -12.0f;
    restore(*processor, state);
    EXPECT_EQ(processor->getCurrentInstrumentPath(), "");
    EXPECT_FLOAT_EQ(processor->instrument.record.volume, -12.0f);
    EXPECT_TRUE(processor->lastLoadSucceeded);
}

TEST(SavedState, KeepsALongNameToWholeCharactersWithinItsBuffer)
{
    ProcessorHarness h;
    auto processor = h.makeProcessor();
    // 1021 ASCII bytes and a three-byte character fit in 1023 bytes only without that character.
    const juce::String name =
        juce::String::repeatedString("n", 1021) + juce::String::fromUTF8("\xe2\x82\xac.vrq");
    processor->requestInstrumentLoad(-1, "/nonexistent/" + name, false, true);

    const juce::MemoryBlock state = savedState(*processor);
    const auto parts = stateblock::split(state.getData(), state.getSize());
    EXPECT_EQ(parts.name, juce::String::repeatedString("n", 1021));
    EXPECT_EQ(parts.remainderSize, state.getSize() - 1022);
}

TEST(SavedState, RestoresTheVolumeTheGroupsAndTheCurrentGroup)
{
    ThreeGroups t;
    MInstrument& saved = t.processor->instrument;
    saved.record.volume = 3.0f;
    saved.record.reverbLevel = 0.25f;
    saved.groups[1]->record.output = 5;
    selectOnly(saved, 1);
    const juce::MemoryBlock state = savedState(*t.processor);

    auto reopened = t.h.makeProcessor();
    MInstrument& instrument = reopened->instrument;
    ASSERT_FLOAT_EQ(instrument.record.volume, 0.0f);
    restore(*reopened, state);
    EXPECT_FLOAT_EQ(instrument.record.volume, 3.0f);
    EXPECT_FLOAT_EQ(instrument.record.reverbLevel, 0.25f);
    EXPECT_EQ(instrument.groups[1]->record.output, 5);
    EXPECT_EQ(activeGroupIndices(instrument), std::vector<int>{1});
    EXPECT_EQ(instrument.currentGroupIndex(), 1);
    EXPECT_FALSE(reopened->loadInProgress);
}

TEST(SavedState, RestoresOnlyThePlayerSettingsOfTheInstrumentRecord)
{
    ThreeGroups t;
    const juce::MemoryBlock state = savedState(*t.processor);
    juce::MemoryBlock edited = state;
    auto* record = reinterpret_cast<InstrumentRecord*>(static_cast<char*>(edited.getData()) + 10);
    record->storedPolyphony = 7;
    record->polyphony = 7;
    record->reserved[0] = 99;
    record->velocityOffset = 12;

    restore(*t.processor, edited);
    const InstrumentRecord& now = t.processor->instrument.record;
    EXPECT_NE(now.polyphony, 7);
    EXPECT_NE(now.storedPolyphony, 7);
    EXPECT_NE(now.reserved[0], 99);
    EXPECT_EQ(now.velocityOffset, 12);
}

TEST(SavedState, FromAnInstrumentWithOtherGroupsRestoresOnlyTheInstrumentSettings)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}, {"a.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();
    processor->instrument.record.volume = -9.0f;
    processor->instrument.groups[0]->record.output = 7;
    selectOnly(processor->instrument, 3);
    const juce::MemoryBlock state = savedState(*processor);

    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}, {"a.wav"}, {"a.wav"}, {"a.wav"}});
    restore(*processor, state);
    MInstrument& instrument = processor->instrument;
    ASSERT_EQ(instrument.groups.size(), 5u);
    EXPECT_FLOAT_EQ(instrument.record.volume, -9.0f);
    EXPECT_EQ(instrument.groups[0]->record.output, 0);
    EXPECT_EQ(activeGroupIndices(instrument), std::vector<int>{0}) << "as the load left them";
    EXPECT_EQ(instrument.currentGroupIndex(), 0);
}

TEST(SavedState, FindsAnInstrumentSavedFromASubfolderAndPrefersOneDirectlyInTheLibraryFolder)
{
    struct Case
    {
        const char* what;
        bool alsoDirectlyInTheFolder;
        const char* expectedPath;
        const char* expectedName;
    };
    const Case cases[] = {
        {"only in a subfolder", false, "/Pianos/Grand.vrq", "Grand"},
        {"also directly in the library folder", true, "/Grand.vrq", "Top Grand"},
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.writeLibraryInstrument("Pianos/Grand.vrq", "Grand", {{}});
        auto processor = h.makeProcessor();
        ASSERT_EQ(processor->instrument.name, "Grand") << c.what;
        processor->instrument.record.volume = 2.0f;
        const juce::MemoryBlock state = savedState(*processor);
        if (c.alsoDirectlyInTheFolder)
            h.writeLibraryInstrument("Grand.vrq", "Top Grand", {{}});

        auto reopened = h.makeProcessor();
        reopened->instrument.name = "not loaded";
        restore(*reopened, state);
        EXPECT_EQ(reopened->getCurrentInstrumentPath(), h.libraryFolder() + c.expectedPath) << c.what;
        EXPECT_TRUE(reopened->lastLoadSucceeded) << c.what;
        EXPECT_EQ(reopened->instrument.name, c.expectedName) << c.what;
        EXPECT_FLOAT_EQ(reopened->instrument.record.volume, 2.0f) << c.what;
    }
}

TEST(SavedState, RestoringTwiceLoadsTwice)
{
    ThreeGroups t;
    const juce::MemoryBlock state = savedState(*t.processor);
    RecordingEditor editor;
    t.processor->attachEditor(editor);
    restore(*t.processor, state);
    restore(*t.processor, state);
    EXPECT_EQ(editor.overlaysShown, 2);
    EXPECT_EQ(editor.faceRebuilds, 2);
    t.processor->detachEditor(editor);
}

TEST(SavedState, ABlockWithoutAZeroByteIsANameOnly)
{
    ThreeGroups t;
    t.processor->instrument.record.volume = -3.0f;
    const char block[10] = {'G', 'r', 'a', 'n', 'd', '.', 'v', 'r', 'q', 'x'};
    t.processor->setStateInformation(block, sizeof block);
    EXPECT_EQ(t.processor->getCurrentInstrumentPath(), t.h.libraryFolder() + "/Grand.vrqx");
    EXPECT_FALSE(t.processor->lastLoadSucceeded);
    EXPECT_FLOAT_EQ(t.processor->instrument.record.volume, -3.0f);
}

TEST(SavedState, ACutOrDamagedRemainderRestoresNoSettingsButStillLoads)
{
    ThreeGroups t;
    t.processor->instrument.record.volume = 3.0f;
    t.processor->instrument.groups[2]->record.output = 4;
    const juce::MemoryBlock full = savedState(*t.processor);
    const size_t nameBytes = std::strlen("Grand.vrq") + 1;

    struct Case
    {
        const char* what;
        size_t size;
        int32_t groupCount;
    };
    const Case cases[] = {
        {"record cut short", nameBytes + 300, 3},
        {"no current group", nameBytes + 596, 3},
        {"last group cut short", full.getSize() - 1, 3},
        {"more groups declared than stored", full.getSize(), 4},
        {"a negative group count", full.getSize(), -1},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock block(full.getData(), c.size);
        if (c.size >= nameBytes + 596)
            std::memcpy(static_cast<char*>(block.getData()) + nameBytes + 592, &c.groupCount, 4);
        t.processor->instrument.name = "not loaded";
        restore(*t.processor, block);
        EXPECT_EQ(t.processor->instrument.name, "Grand") << c.what;
        EXPECT_FLOAT_EQ(t.processor->instrument.record.volume, 0.0f) << c.what;
        EXPECT_EQ(t.processor->instrument.groups[2]->record.output, 0) << c.what;
    }
}

TEST(SavedState, SettingsAnInstrumentFileCouldNotCarryAreNotRestored)
{
    ThreeGroups t;
    const juce::MemoryBlock good = savedState(*t.processor);
    const size_t remainder = std::strlen("Grand.vrq") + 1;
    const size_t group1 = remainder + sizeof(InstrumentRecord) + 8 + sizeof(GroupRecord);

    struct Case
    {
        const char* what;
        size_t offset;
        float value;
    };
    const Case cases[] = {
        {"instrument volume not a number", remainder + offsetof(InstrumentRecord, volume), std::nanf("")},
        {"instrument volume of 1000 dB", remainder + offsetof(InstrumentRecord, volume), 1000.0f},
        {"infinite LFO rate", remainder + offsetof(InstrumentRecord, lfoRate), INFINITY},
        {"group attack not a number", group1 + offsetof(GroupRecord, attackOffset), std::nanf("")},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock block = good;
        const float pan = 0.5f;
        std::memcpy(static_cast<char*>(block.getData()) + remainder + offsetof(InstrumentRecord, pan), &pan,
                    sizeof pan);
        std::memcpy(static_cast<char*>(block.getData()) + c.offset, &c.value, sizeof c.value);
        restore(*t.processor, block);
        EXPECT_EQ(t.processor->instrument.name, "Grand") << c.what;
        EXPECT_FLOAT_EQ(t.processor->instrument.record.pan, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(t.processor->instrument.record.volume, 0.0f) << c.what;
        EXPECT_FLOAT_EQ(t.processor->instrument.groups[1]->record.attackOffset, 0.0f) << c.what;
    }
}

TEST(SavedState, ANameThatCouldLeaveTheLibraryFolderIsRefused)
{
    ThreeGroups t;
    const juce::String before = t.processor->getCurrentInstrumentPath();
    for (const char* name : {"../Grand.vrq", "Pianos/Grand.vrq", "..", "Pianos\\Grand.vrq", "\xff\xfe.vrq"})
    {
        juce::MemoryBlock block(name, std::strlen(name) + 1);
        restore(*t.processor, block);
        EXPECT_EQ(t.processor->getCurrentInstrumentPath(), before) << name;
    }
}

TEST(SavedState, ArrivingDuringALoadIsAppliedToItsOwnInstrument)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeWav("gone.wav");
    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}});
    h.writeLibraryInstrument("Slow.vrq", "Slow", {{"gone.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();
    processor->requestInstrumentLoad(processor->libraryNames.indexOf("Grand"), {}, false, true);
    processor->instrument.record.volume = -20.0f;
    const juce::MemoryBlock state = savedState(*processor);
    std::filesystem::remove(h.path("gone.wav"));

    // The loading thread reads Slow and waits to ask about its missing sample, while the host
    // restores Grand's state from another thread.
    RecordingEditor editor;
    processor->attachEditor(editor);
    processor->setCurrentProgram(processor->libraryNames.indexOf("Slow"));
    ASSERT_TRUE(editor.progressReported.wait(60000));
    juce::MemoryBlock duringLoad;
    processor->getStateInformation(duringLoad);
    EXPECT_EQ(stateblock::split(duringLoad.getData(), duringLoad.getSize()).name, "Slow.vrq");

    std::atomic<bool> restored{false};
    std::thread hostThread(
        [&]
        {
            restore(*processor, state);
            restored = true;
        });
    ASSERT_TRUE(pumpMessagesUntil([&] { return restored.load(); }));
    hostThread.join();
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, "Grand");
    EXPECT_FLOAT_EQ(processor->instrument.record.volume, -20.0f);
    processor->detachEditor(editor);
}

TEST(SavedState, IsNotUndoneByAnEarlierProgramChangeStillWaitingToBeRead)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}});
    h.writeLibraryInstrument("Other.vrq", "Other", {{"a.wav"}});
    auto processor = h.makeProcessor();
    const int grand = processor->libraryNames.indexOf("Grand");
    const int other = processor->libraryNames.indexOf("Other");
    processor->requestInstrumentLoad(grand, {}, false, true);
    processor->instrument.record.volume = -20.0f;
    const juce::MemoryBlock state = savedState(*processor);

    // While Other is read on the message thread, the host changes the program to Grand (the
    // loading thread waits for its turn) and then restores Grand's state, which the running load
    // reads when its own read is done. The waiting program change is then served already.
    RecordingEditor editor;
    processor->attachEditor(editor);
    editor.atNextProgress = [&]
    {
        processor->setCurrentProgram(grand);
        restore(*processor, state);
    };
    processor->requestInstrumentLoad(other, {}, false, true);
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, "Grand");
    EXPECT_FLOAT_EQ(processor->instrument.record.volume, -20.0f);
    EXPECT_FALSE(processor->loadInProgress);
    processor->detachEditor(editor);
}
