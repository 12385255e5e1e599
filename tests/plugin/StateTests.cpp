// The saved state: its bytes, and what restoring it loads and lays over the instrument.

#include "ProcessorHarness.h"

#include "engine/MGroup.h"
#include "plugin/StateBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace
{
// Reads four bytes with memcpy rather than a cast, because the offsets used here are not
// 4-aligned; after a ten-byte name the group count sits at 10 + 592 = 602.
int32_t int32At(const juce::MemoryBlock& block, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, static_cast<const char*>(block.getData()) + offset, sizeof value);
    return value;
}

// Each call asks the processor afresh, so two calls can differ if the processor changed in
// between.
juce::MemoryBlock savedState(CVRN& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}

void restore(CVRN& processor, const juce::MemoryBlock& state)
{
    // The block's size is narrowed to int as the processor's interface takes it; the blocks in
    // these tests are far below that limit.
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// Only the group at index is active, and it is the current group.
void selectOnly(MInstrument& instrument, size_t index)
{
    // Every group is deactivated first, so the activation below leaves exactly one active group
    // whatever the harness activated on load.
    for (auto& group : instrument.groups)
        instrument.deactivateGroup(group.get());
    instrument.activateGroup(instrument.groups[index].get());
    instrument.currentGroup = instrument.groups[index].get();
}

std::vector<int> activeGroupIndices(const MInstrument& instrument)
{
    // Indices come out in the order of instrument.groups, not the order of activeGroups; a group
    // listed twice as active would appear twice.
    std::vector<int> indices;
    for (size_t i = 0; i < instrument.groups.size(); ++i)
        for (const MGroup* active : instrument.activeGroups)
            if (active == instrument.groups[i].get())
                indices.push_back(static_cast<int>(i));
    return indices;
}

struct ThreeGroups
{
    // The three groups all play the same a.wav; the tests below rely on groups[0] to groups[2]
    // existing once makeProcessor returns.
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
    // The name is stored with its terminating zero byte, so "Grand.vrq" takes 9 + 1 = 10 bytes and
    // the records begin at offset 10.
    const size_t remainder = std::strlen("Grand.vrq") + 1;
    // The trailer starts after the name, 600 bytes of instrument record, group count and current
    // group, and one record per group; with three groups that is 10 + 600 + 3 *
    // sizeof(GroupRecord).
    const size_t trailer = remainder + 600 + 3 * sizeof(GroupRecord);
    // After the group records, which older readers read to the end of, the path inside the library.
    ASSERT_EQ(state.getSize(), trailer + 12 + std::strlen("Grand.vrq"));
    // Comparing 10 bytes also checks the zero byte that ends the name.
    EXPECT_EQ(std::memcmp(state.getData(), "Grand.vrq", remainder), 0);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + remainder, &instrument.record,
                          sizeof(InstrumentRecord)),
              0);
    // The int32 at 592 past the name is the group count, here 3.
    EXPECT_EQ(int32At(state, remainder + 592), 3);
    // The int32 at 596 is the index of the current group, which selectOnly set to 1.
    EXPECT_EQ(int32At(state, remainder + 596), 1);
    for (size_t g = 0; g < 3; ++g)
        EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + remainder + 600 + 580 * g,
                              &instrument.groups[g]->record, sizeof(GroupRecord)),
                  0)
            << g;
    // The trailer is the four-byte tag, an int32 version, an int32 length, then that many path
    // bytes with no zero byte after them.
    EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + trailer, "RELP", 4), 0);
    EXPECT_EQ(int32At(state, trailer + 4), 1) << "version";
    EXPECT_EQ(int32At(state, trailer + 8), static_cast<int32_t>(std::strlen("Grand.vrq")));
    EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + trailer + 12, "Grand.vrq", 9), 0);
}

TEST(SavedState, OfAnEmptyLibraryStartsWithAZeroByteAndRestoresNothing)
{
    ProcessorHarness h;
    auto processor = h.makeProcessor();
    const juce::MemoryBlock state = savedState(*processor);
    // With no instrument the name is empty, so the block holds at least the one zero byte and the
    // 600 bytes that follow it.
    ASSERT_GE(state.getSize(), 601u);
    EXPECT_EQ(static_cast<const char*>(state.getData())[0], 0);

    // Volume is changed after saving so that the check below can show the restore left it alone.
    processor->instrument.record.volume = -12.0f;
    restore(*processor, state);
    // An empty name loads nothing, yet lastLoadSucceeded stays true, so no failure is reported for
    // it.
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
    // The path does not exist; the test needs only the name the processor keeps for it, not a
    // loaded instrument.
    processor->requestInstrumentLoad(-1, "/nonexistent/" + name, false, true);

    const juce::MemoryBlock state = savedState(*processor);
    const auto parts = stateblock::split(state.getData(), state.getSize());
    // The name is cut before the multi-byte character rather than through it, leaving the 1021 'n'
    // bytes.
    EXPECT_EQ(parts.name, juce::String::repeatedString("n", 1021));
    // The name and its zero byte take 1021 + 1 = 1022 bytes, and the remainder is everything after
    // them.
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
    // A fresh processor starts at volume 0, so the 3.0 read back below can only come from the
    // restore.
    ASSERT_FLOAT_EQ(instrument.record.volume, 0.0f);
    restore(*reopened, state);
    EXPECT_FLOAT_EQ(instrument.record.volume, 3.0f);
    EXPECT_FLOAT_EQ(instrument.record.reverbLevel, 0.25f);
    EXPECT_EQ(instrument.groups[1]->record.output, 5);
    // Only the saved selection is active after the restore; the load's own default selection is
    // replaced by it.
    EXPECT_EQ(activeGroupIndices(instrument), std::vector<int>{1});
    EXPECT_EQ(instrument.currentGroupIndex(), 1);
    // The restore has finished loading by the time setStateInformation returns here.
    EXPECT_FALSE(reopened->loadInProgress);
}

TEST(SavedState, RestoresOnlyThePlayerSettingsOfTheInstrumentRecord)
{
    ThreeGroups t;
    const juce::MemoryBlock state = savedState(*t.processor);
    juce::MemoryBlock edited = state;
    // Offset 10 is where the instrument record begins after "Grand.vrq" and its zero byte.
    auto* record = reinterpret_cast<InstrumentRecord*>(static_cast<char*>(edited.getData()) + 10);
    // Both polyphony fields and a reserved byte are edited to show that these are ignored on
    // restore, while velocityOffset, a player setting, is taken.
    record->storedPolyphony = 7;
    record->polyphony = 7;
    record->reserved[0] = 99;
    record->velocityOffset = 12;

    restore(*t.processor, edited);
    const InstrumentRecord& now = t.processor->instrument.record;
    // Polyphony stays whatever the instrument file gave it.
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

    // The library file is rewritten with five groups, so the saved state's four groups no longer
    // match what loads.
    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}, {"a.wav"}, {"a.wav"}, {"a.wav"}});
    restore(*processor, state);
    MInstrument& instrument = processor->instrument;
    ASSERT_EQ(instrument.groups.size(), 5u);
    EXPECT_FLOAT_EQ(instrument.record.volume, -9.0f);
    // Group settings from the state are dropped when the group count differs, so group 0 keeps the
    // file's output 0.
    EXPECT_EQ(instrument.groups[0]->record.output, 0);
    // The saved selection of group 3 is dropped as well, leaving the selection the load made.
    EXPECT_EQ(activeGroupIndices(instrument), std::vector<int>{0}) << "as the load left them";
    EXPECT_EQ(instrument.currentGroupIndex(), 0);
}

TEST(SavedState, FindsAnInstrumentSavedFromASubfolderAndPrefersOneDirectlyInTheLibraryFolder)
{
    // A state tells where its file lies inside the library; one of an older version, which ends
    // after the groups, names it by its file name alone.
    struct Case
    {
        const char* what;
        bool alsoDirectlyInTheFolder;
        bool olderVersion;
        const char* expectedPath;
        const char* expectedName;
    };
    // Only an older state that names a file directly in the library folder picks that file; a
    // state with a trailer keeps its subfolder path even when a same-named file sits at the top.
    const Case cases[] = {
        {"only in a subfolder", false, false, "/Pianos/Grand.vrq", "Grand"},
        {"also directly in the library folder", true, false, "/Pianos/Grand.vrq", "Grand"},
        {"only in a subfolder, by an older version", false, true, "/Pianos/Grand.vrq", "Grand"},
        {"also directly in the library folder, by an older version", true, true, "/Grand.vrq", "Top Grand"},
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.writeLibraryInstrument("Pianos/Grand.vrq", "Grand", {{}});
        auto processor = h.makeProcessor();
        // The harness loads the only instrument in the library, which lies in the Pianos
        // subfolder.
        ASSERT_EQ(processor->instrument.name, "Grand") << c.what;
        processor->instrument.record.volume = 2.0f;
        juce::MemoryBlock state = savedState(*processor);
        if (c.olderVersion)
            state.setSize(std::strlen("Grand.vrq") + 1 + 600 + sizeof(GroupRecord));
        if (c.alsoDirectlyInTheFolder)
            h.writeLibraryInstrument("Grand.vrq", "Top Grand", {{}});

        auto reopened = h.makeProcessor();
        // The name is overwritten so that the checks below can only pass if the restore loaded a
        // file.
        reopened->instrument.name = "not loaded";
        restore(*reopened, state);
        EXPECT_EQ(reopened->getCurrentInstrumentPath(), h.libraryFolder() + c.expectedPath) << c.what;
        EXPECT_TRUE(reopened->lastLoadSucceeded) << c.what;
        EXPECT_EQ(reopened->instrument.name, c.expectedName) << c.what;
        EXPECT_FLOAT_EQ(reopened->instrument.record.volume, 2.0f) << c.what;
    }
}

TEST(SavedState, APlaceInsideTheLibraryThatCannotBeTrustedIsPassedOverForTheFileName)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("Grand.vrq", "Top Grand", {{}});
    h.writeLibraryInstrument("Pianos/Grand.vrq", "Grand", {{}});
    const std::string outside = h.writeInstrument("Outside/Grand.vrq", "Outside", {{}});
    auto processor = h.makeProcessor();
    ASSERT_EQ(processor->instrument.name, "Top Grand");
    processor->instrument.record.volume = 2.0f;
    juce::MemoryBlock groupsOnly = savedState(*processor);
    // The trailer is cut off so that withTrailer can append one built by hand to the same name and
    // records.
    groupsOnly.setSize(std::strlen("Grand.vrq") + 1 + 600 + sizeof(GroupRecord));

    const auto withTrailer = [&](int32_t version, int32_t length, const std::string& path)
    {
        juce::MemoryBlock state = groupsOnly;
        // The values are appended in native byte order, the same way int32At reads them back.
        state.append("RELP", 4);
        state.append(&version, sizeof version);
        state.append(&length, sizeof length);
        state.append(path.data(), path.size());
        return state;
    };
    // told gives the honest length of a path, so that in those cases only the path itself is
    // wrong.
    const auto told = [](const std::string& path) { return static_cast<int32_t>(path.size()); };
    const std::string up = "../Outside/Grand.vrq";
    const std::string other = "Pianos/Other.vrq";
    const std::string badUtf8 = "Pianos/\xff.vrq";
    // The string is 18 bytes: the 16 of "Pianos/Grand.vrq", a zero byte and an 'x'.
    const std::string withZero = std::string("Pianos/Grand.vrq\0x", 18);
    // Longer than the library's own path, which made JUCE's parent walk of an unexpanded "~..."
    // recurse without end.
    const std::string home = "~" + std::string(300, 'W') + "/Grand.vrq";
    // 16 is the length of "Pianos/Grand.vrq", so this trailer is a well-formed one.
    const juce::MemoryBlock whole = withTrailer(1, 16, "Pianos/Grand.vrq");
    // The copy stops 6 bytes past the groups: the four tag bytes and only two of the four version
    // bytes.
    const juce::MemoryBlock tagCutShort(whole.getData(), groupsOnly.getSize() + 6);
    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
    };
    const Case cases[] = {
        {"a path out of the library", withTrailer(1, told(up), up)},
        {"a path elsewhere", withTrailer(1, told(outside), outside)},
        {"another file's name", withTrailer(1, told(other), other)},
        {"a length past the end", withTrailer(1, 200, "Pianos/Grand.vrq")},
        {"a negative length", withTrailer(1, -5, "Pianos/Grand.vrq")},
        {"a later version", withTrailer(2, 16, "Pianos/Grand.vrq")},
        {"a path that is not UTF-8", withTrailer(1, told(badUtf8), badUtf8)},
        {"a path with a zero byte", withTrailer(1, told(withZero), withZero)},
        {"a path from a home folder", withTrailer(1, told(home), home)},
        {"a tag cut short", tagCutShort},
    };
    for (const auto& c : cases)
    {
        auto reopened = h.makeProcessor();
        reopened->instrument.name = "not loaded";
        restore(*reopened, c.state);
        // In every case the trailer is ignored and the name before the records picks the file
        // directly in the library folder, not the one in Pianos.
        EXPECT_EQ(reopened->getCurrentInstrumentPath(), h.libraryFolder() + "/Grand.vrq") << c.what;
        EXPECT_EQ(reopened->instrument.name, "Top Grand") << c.what;
        // The settings still come through, so rejecting the trailer does not reject the records.
        EXPECT_FLOAT_EQ(reopened->instrument.record.volume, 2.0f) << c.what;
    }
}

TEST(SavedState, RestoringTwiceLoadsTwice)
{
    ThreeGroups t;
    const juce::MemoryBlock state = savedState(*t.processor);
    RecordingEditor editor;
    t.processor->attachEditor(editor);
    // Both restores are done from the same block, so the second is not skipped because it repeats
    // the first.
    restore(*t.processor, state);
    restore(*t.processor, state);
    // Each restore shows the overlay once and rebuilds the face once.
    EXPECT_EQ(editor.overlaysShown, 2);
    EXPECT_EQ(editor.faceRebuilds, 2);
    t.processor->detachEditor(editor);
}

TEST(SavedState, ABlockWithoutAZeroByteIsANameOnly)
{
    ThreeGroups t;
    t.processor->instrument.record.volume = -3.0f;
    // With no zero byte in the block, all ten bytes are taken as the name and nothing is read as
    // records.
    const char block[10] = {'G', 'r', 'a', 'n', 'd', '.', 'v', 'r', 'q', 'x'};
    t.processor->setStateInformation(block, sizeof block);
    // The path is "Grand.vrqx", which does not exist, so the load fails.
    EXPECT_EQ(t.processor->getCurrentInstrumentPath(), t.h.libraryFolder() + "/Grand.vrqx");
    EXPECT_FALSE(t.processor->lastLoadSucceeded);
    // No records were present, so the volume set before the restore survives.
    EXPECT_FLOAT_EQ(t.processor->instrument.record.volume, -3.0f);
}

TEST(SavedState, ACutOrDamagedRemainderRestoresNoSettingsButStillLoads)
{
    ThreeGroups t;
    t.processor->instrument.record.volume = 3.0f;
    t.processor->instrument.groups[2]->record.output = 4;
    const juce::MemoryBlock full = savedState(*t.processor);
    const size_t nameBytes = std::strlen("Grand.vrq") + 1;
    const size_t groupsEnd = nameBytes + 600 + 3 * sizeof(GroupRecord);

    struct Case
    {
        const char* what;
        size_t size;
        int32_t groupCount;
    };
    // Each case cuts the block or gives a false group count; the name is intact, so the instrument
    // still loads.
    const Case cases[] = {
        {"record cut short", nameBytes + 300, 3},
        {"no current group", nameBytes + 596, 3},
        {"last group cut short", groupsEnd - 1, 3},
        {"more groups declared than stored", full.getSize(), 4},
        {"a negative group count", full.getSize(), -1},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock block(full.getData(), c.size);
        // The group count can only be overwritten when the block reaches past it, at 10 + 596
        // bytes; the first case is too short for that.
        if (c.size >= nameBytes + 596)
            std::memcpy(static_cast<char*>(block.getData()) + nameBytes + 592, &c.groupCount, 4);
        t.processor->instrument.name = "not loaded";
        restore(*t.processor, block);
        // "not loaded" is replaced, showing that a load happened despite the bad remainder.
        EXPECT_EQ(t.processor->instrument.name, "Grand") << c.what;
        // The volume of 3.0 is not restored; it reads 0.0 as the freshly loaded file gives it.
        EXPECT_FLOAT_EQ(t.processor->instrument.record.volume, 0.0f) << c.what;
        EXPECT_EQ(t.processor->instrument.groups[2]->record.output, 0) << c.what;
    }
}

TEST(SavedState, SettingsAnInstrumentFileCouldNotCarryAreNotRestored)
{
    ThreeGroups t;
    const juce::MemoryBlock good = savedState(*t.processor);
    const size_t remainder = std::strlen("Grand.vrq") + 1;
    // The 8 bytes are the group count and current group index between the instrument record and
    // the groups; adding one GroupRecord reaches the second group.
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
        // Pan is set to 0.5 in every case, so that reading 0.0 back shows the whole record was
        // refused, not just the bad field.
        const float pan = 0.5f;
        std::memcpy(static_cast<char*>(block.getData()) + remainder + offsetof(InstrumentRecord, pan), &pan,
                    sizeof pan);
        std::memcpy(static_cast<char*>(block.getData()) + c.offset, &c.value, sizeof c.value);
        restore(*t.processor, block);
        EXPECT_EQ(t.processor->instrument.name, "Grand") << c.what;
        EXPECT_FLOAT_EQ(t.processor->instrument.record.pan, 0.0f) << c.what;
        // The volume is checked as well; it stays 0.0 even in the group case, where the instrument
        // record itself was valid.
        EXPECT_FLOAT_EQ(t.processor->instrument.record.volume, 0.0f) << c.what;
        // A bad group value rejects the instrument record too, since pan stays 0.0 in that case as
        // well.
        EXPECT_FLOAT_EQ(t.processor->instrument.groups[1]->record.attackOffset, 0.0f) << c.what;
    }
}

TEST(SavedState, ANameThatCouldLeaveTheLibraryFolderIsRefused)
{
    ThreeGroups t;
    const juce::String before = t.processor->getCurrentInstrumentPath();
    for (const char* name :
         {"../Grand.vrq", "Pianos/Grand.vrq", "..", ".", "Pianos\\Grand.vrq", "\xff\xfe.vrq"})
    {
        juce::MemoryBlock block(name, std::strlen(name) + 1);
        restore(*t.processor, block);
        // A refused name leaves the current instrument path as it was, with no load tried.
        EXPECT_EQ(t.processor->getCurrentInstrumentPath(), before) << name;
    }
}

TEST(SavedState, ANameBeginningWithATildeIsAFileInTheLibrary)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}});
    // A leading tilde is kept as part of the file name; the name is "~", 200 'W's and ".vrq".
    const std::string name = "~" + std::string(200, 'W') + ".vrq";
    h.writeLibraryInstrument(name, "Tilde", {{"a.wav"}});
    auto processor = h.makeProcessor();
    ASSERT_EQ(processor->instrument.name, "Grand");
    // The block holds only the name and its zero byte, so this restores the file and no settings.
    restore(*processor, juce::MemoryBlock(name.c_str(), name.size() + 1));
    EXPECT_EQ(processor->getCurrentInstrumentPath(), h.libraryFolder() + "/" + name);
    EXPECT_EQ(processor->instrument.name, "Tilde");
}

TEST(SavedState, ArrivingDuringALoadIsAppliedToItsOwnInstrument)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeWav("gone.wav");
    h.writeLibraryInstrument("Grand.vrq", "Grand", {{"a.wav"}, {"a.wav"}});
    h.writeLibraryInstrument("Slow.vrq", "Slow", {{"gone.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();
    // Grand is loaded through its library index before its state is saved.
    processor->requestInstrumentLoad(processor->libraryNames.indexOf("Grand"), {}, false, true);
    processor->instrument.record.volume = -20.0f;
    const juce::MemoryBlock state = savedState(*processor);
    // The sample is removed only after saving, so that loading Slow later stops at its missing
    // sample.
    std::filesystem::remove(h.path("gone.wav"));

    // The loading thread reads Slow and waits to ask about its missing sample, while the host
    // restores Grand's state from another thread.
    RecordingEditor editor;
    processor->attachEditor(editor);
    processor->setCurrentProgram(processor->libraryNames.indexOf("Slow"));
    // The editor's progress report shows that the loading thread has reached Slow.
    ASSERT_TRUE(editor.progressReported.wait(60000));
    juce::MemoryBlock duringLoad;
    processor->getStateInformation(duringLoad);
    // While Slow loads, a save names Slow rather than the instrument still playing.
    EXPECT_EQ(stateblock::split(duringLoad.getData(), duringLoad.getSize()).name, "Slow.vrq");

    std::atomic<bool> restored{false};
    std::thread hostThread(
        [&]
        {
            restore(*processor, state);
            restored = true;
        });
    // The main thread pumps messages until the host thread's restore has returned.
    ASSERT_TRUE(pumpMessagesUntil([&] { return restored.load(); }));
    hostThread.join();
    // finishLoads must complete the pending loads; the test stops if it does not.
    ASSERT_TRUE(finishLoads(*processor));
    // The restored state wins over the program change to Slow that was under way when it arrived.
    EXPECT_EQ(processor->instrument.name, "Grand");
    // The volume saved with Grand is laid over Grand itself, not over Slow.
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
    // The hook fires at the next progress report, while Other is being read.
    editor.atNextProgress = [&]
    {
        processor->setCurrentProgram(grand);
        restore(*processor, state);
    };
    processor->requestInstrumentLoad(other, {}, false, true);
    ASSERT_TRUE(finishLoads(*processor));
    // The restore made during Other's load is what finally plays.
    EXPECT_EQ(processor->instrument.name, "Grand");
    EXPECT_FLOAT_EQ(processor->instrument.record.volume, -20.0f);
    // The program change that was waiting is served already, so nothing is left loading.
    EXPECT_FALSE(processor->loadInProgress);
    processor->detachEditor(editor);
}

namespace
{
// The settings a project changes: the volume, and the output of the second group.
void changeSettings(MInstrument& instrument)
{
    instrument.record.volume = -7.0f;
    instrument.groups[1]->record.output = 5;
}

// A library of instruments of two groups, and the project that uses one of them.
struct Project
{
    // Every instrument in the project's library uses this one sample file.
    Project() { h.writeWav("a.wav"); }

    void write(const std::string& relativePath, const std::string& name, size_t groups = 2)
    {
        // Each group gets a.wav, so an instrument with groups = 3 has three groups.
        h.writeLibraryInstrument(
            relativePath, name,
            std::vector<std::vector<std::string>>(groups, std::vector<std::string>{"a.wav"}));
    }

    // A new plug-in restores the state, as a host does when it opens the project again.
    std::unique_ptr<CVRN> reopen(const juce::MemoryBlock& state)
    {
        auto processor = h.makeProcessor();
        // The restore runs before anything else is asked of the new processor, as a host's
        // reopening would.
        restore(*processor, state);
        return processor;
    }

    ProcessorHarness h;
};
} // namespace

TEST(SavedState, AProjectComesBackWithItsInstrumentAndSettings)
{
    struct Case
    {
        const char* what;
        // File inside the library and name; each instrument has two groups, "Other" three.
        std::vector<std::pair<std::string, std::string>> library;
        std::string used; // the file the project uses
        // Saves the project; by default as a host does, at any time.
        std::function<juce::MemoryBlock(Project&, CVRN&)> save;
    };
    // A plain save just reads the state at once.
    const auto plainSave = [](Project&, CVRN& processor) { return savedState(processor); };
    const Case cases[] = {
        {"saved again while its instrument was missing, reopened with it back",
         {{"Grand.vrq", "Grand"}, {"Other.vrq", "Other"}},
         "Grand.vrq",
         [](Project& p, CVRN& processor)
         {
             // The first save is made while the instrument plays normally.
             const juce::MemoryBlock first = savedState(processor);
             const auto file = p.h.path("Library/Grand.vrq");
             // The instrument file is moved away so that the reopened processor cannot load it.
             std::filesystem::rename(file, p.h.path("Grand.away"));
             const auto missing = p.reopen(first);
             EXPECT_FALSE(missing->lastLoadSucceeded);
             const juce::MemoryBlock again = savedState(*missing);
             EXPECT_EQ(again, first) << "a state that could not be restored is handed back as it came";
             // The file is put back before the state is restored in the outer loop.
             std::filesystem::rename(p.h.path("Grand.away"), file);
             return again;
         }},
        {"saved while the editor held the instrument",
         {{"Grand.vrq", "Grand"}},
         "Grand.vrq",
         [](Project&, CVRN& processor)
         {
             // The save happens while the instrument is held and still has to carry the instrument
             // and settings.
             EXPECT_TRUE(processor.tryHoldInstrument());
             const juce::MemoryBlock state = savedState(processor);
             processor.releaseInstrument();
             return state;
         }},
        {"an instrument whose file name has two dots",
         {{"Choir..Soft.vrq", "Choir"}},
         "Choir..Soft.vrq",
         plainSave},
        {"the same file name in two subfolders",
         {{"Brass/Ensemble.vrq", "Brass Ensemble"}, {"Strings/Ensemble.vrq", "Strings Ensemble"}},
         "Strings/Ensemble.vrq",
         plainSave},
    };
    for (const auto& c : cases)
    {
        Project p;
        for (const auto& [file, name] : c.library)
            p.write(file, name, name == "Other" ? 3 : 2);
        std::string usedName;
        // usedName is looked up by file, so two files with the same file name in different folders
        // give two names.
        for (const auto& [file, name] : c.library)
            if (file == c.used)
                usedName = name;
        auto processor = p.h.makeProcessor();
        processor->requestInstrumentLoad(-1, juce::String(p.h.path("Library/" + c.used)), false, true);
        ASSERT_EQ(processor->instrument.name, usedName) << c.what;
        changeSettings(processor->instrument);

        const juce::MemoryBlock state = c.save(p, *processor);
        // The first processor is destroyed before reopening, so nothing can be shared between the
        // two.
        processor.reset();
        const auto reopened = p.reopen(state);
        EXPECT_EQ(reopened->instrument.name, usedName) << c.what;
        EXPECT_EQ(reopened->getCurrentInstrumentPath(), juce::String(p.h.path("Library/" + c.used)))
            << c.what;
        EXPECT_FLOAT_EQ(reopened->instrument.record.volume, -7.0f) << c.what;
        // The group count must be 2 before group 1 is read.
        ASSERT_EQ(reopened->instrument.groups.size(), 2u) << c.what;
        EXPECT_EQ(reopened->instrument.groups[1]->record.output, 5) << c.what;
    }
}

TEST(SavedState, AStateThatCouldNotBeRestoredIsKeptUntilAnotherInstrumentIsChosen)
{
    Project p;
    p.write("Grand.vrq", "Grand");
    p.write("Other.vrq", "Other", 3);
    auto processor = p.h.makeProcessor();
    processor->requestInstrumentLoad(processor->libraryNames.indexOf("Grand"), {}, false, true);
    changeSettings(processor->instrument);
    const juce::MemoryBlock saved = savedState(*processor);
    // The file is deleted, so the reopened processor cannot load Grand.
    std::filesystem::remove(p.h.path("Library/Grand.vrq"));

    auto reopened = p.reopen(saved);
    // A state that could not be restored is saved back byte for byte.
    EXPECT_EQ(savedState(*reopened), saved);
    // Choosing another program drops the kept state in favour of the new instrument.
    reopened->setCurrentProgram(reopened->libraryNames.indexOf("Other"));
    ASSERT_TRUE(finishLoads(*reopened));
    const juce::MemoryBlock chosen = savedState(*reopened);
    EXPECT_EQ(stateblock::split(chosen.getData(), chosen.getSize()).name, "Other.vrq");
}

TEST(SavedState, EverySaveCarriesTheSettingsOfWhatPlaysOrOfTheRestoreUnderWay)
{
    ThreeGroups t;
    t.processor->instrument.record.volume = -7.0f;
    const juce::MemoryBlock state = savedState(*t.processor);

    // The host saves on its message thread while a worker restores the project again and again.
    std::atomic<bool> restoring{true};
    std::thread worker(
        [&]
        {
            // 200 restores give the host loop time to save while one is under way.
            for (int i = 0; i < 200; ++i)
                restore(*t.processor, state);
            restoring = false;
        });
    int saves = 0;
    int withoutSettings = 0;
    while (restoring)
    {
        const juce::MemoryBlock saved = savedState(*t.processor);
        const auto parts = stateblock::split(saved.getData(), saved.getSize());
        ++saves;
        float volume = 0.0f;
        // Fewer than 600 bytes after the name means there is no instrument record to read.
        if (parts.remainderSize >= 600)
            std::memcpy(&volume, parts.remainder + offsetof(InstrumentRecord, volume), sizeof volume);
        // A save without the record, or with any volume other than -7.0, counts as having lost the
        // settings.
        if (parts.remainderSize < 600 || volume != -7.0f)
            ++withoutSettings;
    }
    worker.join();
    // At least one save must have raced the restores, or the check below would show nothing.
    EXPECT_GT(saves, 0);
    EXPECT_EQ(withoutSettings, 0) << "of " << saves << " saves";
}
