// Loads from every kind of caller: the loading thread and the message thread taking turns, quick
// program changes, destruction during a load, synchronous loads on other threads while the message
// thread waits for them, and what the user is told (or not) when a load fails.

#include "ProcessorHarness.h"

#include "engine/MGroup.h"
#include "engine/MSample.h"
#include "plugin/StateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
// A library of three instruments; "Beta" has a missing first sample, so its load stops to ask
// the user about it.
struct ThreeInstruments
{
    ThreeInstruments()
    {
        h.writeWav("a.wav");
        h.writeWav("gone.wav");
        h.writeLibraryInstrument("A.vrq", "Alpha", {{"a.wav"}});
        h.writeLibraryInstrument("B.vrq", "Beta", {{"gone.wav", "a.wav"}});
        h.writeLibraryInstrument("C.vrq", "Gamma", {{"a.wav"}});
        std::filesystem::remove(h.path("gone.wav"));
    }

    void make()
    {
        processor = h.makeProcessor();
        // The constructor's own load is done; start from Alpha in every test.
        processor->requestInstrumentLoad(index("Alpha"), {}, false, true);
        h.dialogs->folderQuestions.clear();
        h.dialogs->messages.clear();
    }

    int index(const juce::String& name) const { return processor->libraryNames.indexOf(name); }

    juce::MemoryBlock stateNaming(const juce::String& name)
    {
        juce::MemoryBlock block;
        stateblock::appendNameOnly(block, name);
        return block;
    }

    ProcessorHarness h;
    std::unique_ptr<CVRN> processor;
};
} // namespace

TEST(Loading, TwoQuickProgramChangesLoadTheLastAndThePluginTheHostAndTheStateAgree)
{
    ThreeInstruments t;
    t.make();
    RecordingEditor editor;
    t.processor->attachEditor(editor);

    t.processor->setCurrentProgram(t.index("Beta"));
    // The loading thread reports its first sample, then goes on to look for it.
    ASSERT_TRUE(editor.progressReported.wait(60000));
    t.processor->setCurrentProgram(t.index("Gamma"));
    EXPECT_TRUE(t.processor->loadInProgress);

    ASSERT_TRUE(finishLoads(*t.processor));
    ASSERT_TRUE(pumpMessagesUntil([&] { return editor.faceRebuilds >= 1; }));
    EXPECT_EQ(t.processor->instrument.name, "Gamma") << "the last program asked for plays";
    EXPECT_EQ(t.processor->getCurrentInstrumentPath(),
              t.processor->libraryFiles[t.index("Gamma")].getFullPathName());
    EXPECT_EQ(t.processor->getCurrentInstrumentIndex(), t.index("Gamma"));
    EXPECT_EQ(t.processor->getCurrentProgram(), t.index("Gamma"));
    juce::MemoryBlock state;
    t.processor->getStateInformation(state);
    const auto parts = stateblock::split(state.getData(), state.getSize());
    EXPECT_EQ(parts.name, "C.vrq");
    ASSERT_GE(parts.remainderSize, 600u);
    int32_t groupCount = 0;
    std::memcpy(&groupCount, parts.remainder + 592, sizeof groupCount);
    EXPECT_EQ(groupCount, 1) << "with Gamma's groups";
    EXPECT_FALSE(t.processor->loadInProgress);
    EXPECT_TRUE(t.h.dialogs->folderQuestions.empty()) << "nobody is asked about Beta, which gave way";
    EXPECT_EQ(editor.overlaysShown, 2) << "both requests were accepted";
    EXPECT_EQ(editor.faceRebuilds, 1) << "the loads ended once";
    t.processor->detachEditor(editor);
}

TEST(Loading, DestroyingThePluginDuringALoadReturnsOnceTheLoaderHasStopped)
{
    ThreeInstruments t;
    t.make();
    RecordingEditor editor;
    t.processor->attachEditor(editor);
    t.processor->setCurrentProgram(t.index("Beta"));
    ASSERT_TRUE(editor.progressReported.wait(60000));

    // The message thread does not dispatch: the loader's question is withdrawn and its next
    // progress report stops the read.
    t.processor.reset();
    EXPECT_TRUE(t.h.dialogs->folderQuestions.empty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(t.h.dialogs->folderQuestions.empty()) << "a withdrawn question stays unasked";
}

TEST(Loading, ASynchronousLoadOnAnotherThreadGoesOnWhileTheMessageThreadWaitsForIt)
{
    ThreeInstruments t;
    t.make();
    const juce::MemoryBlock state = t.stateNaming("B.vrq");

    // The message thread blocks on the host's own wait: nobody could answer a dialog.
    std::thread hostThread(
        [&] { t.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize())); });
    hostThread.join();

    EXPECT_EQ(t.processor->instrument.name, "Beta");
    EXPECT_TRUE(t.h.dialogs->folderQuestions.empty());
    EXPECT_EQ(t.processor->getMissingSamples(), juce::StringArray(juce::String(t.h.path("gone.wav"))));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(t.h.dialogs->folderQuestions.empty());
}

TEST(Loading, ARequestOnTheMessageThreadWhileTheLoaderWaitsForItTakesItsTurn)
{
    ThreeInstruments t;
    t.make();
    RecordingEditor editor;
    t.processor->attachEditor(editor);
    t.processor->setCurrentProgram(t.index("Beta"));
    ASSERT_TRUE(editor.progressReported.wait(60000));

    // The message thread waits for the load that waits for the message thread: the loader goes
    // on without asking.
    t.processor->requestInstrumentLoad(t.index("Gamma"), {}, false, true);
    EXPECT_EQ(t.processor->instrument.name, "Gamma");
    EXPECT_TRUE(t.h.dialogs->folderQuestions.empty());
    ASSERT_TRUE(finishLoads(*t.processor));
    EXPECT_EQ(t.processor->instrument.name, "Gamma");
    EXPECT_FALSE(t.processor->loadInProgress);
    t.processor->detachEditor(editor);
}

TEST(Loading, NothingIsAskedWhereNobodyCanAnswer)
{
    struct Case
    {
        const char* what;
        bool canAsk;
        bool offline;
    };
    const Case cases[] = {
        {"no display", false, false},
        {"the host renders offline", true, true},
    };
    for (const auto& c : cases)
    {
        ThreeInstruments t;
        t.make();
        t.h.dialogs->canAsk = c.canAsk;
        t.processor->setNonRealtime(c.offline);
        RecordingEditor editor;
        t.processor->attachEditor(editor);

        t.processor->requestInstrumentLoad(t.index("Beta"), {}, false, true);
        EXPECT_EQ(t.processor->instrument.name, "Beta") << c.what;
        EXPECT_EQ(t.processor->getMissingSamples().size(), 1) << c.what;
        t.processor->requestInstrumentLoad(-1, juce::String(t.h.path("Library/Missing.vrq")), false, true);
        EXPECT_FALSE(t.processor->lastLoadSucceeded) << c.what;

        EXPECT_TRUE(t.h.dialogs->folderQuestions.empty()) << c.what;
        EXPECT_TRUE(t.h.dialogs->messages.isEmpty()) << c.what;
        EXPECT_EQ(editor.faceRebuilds, 2) << c.what;
        t.processor->detachEditor(editor);
    }
}

TEST(Loading, AFailedLoadIsReportedOnlyWithAnEditor)
{
    ThreeInstruments t;
    t.make();
    const juce::String missing(t.h.path("Library/Missing.vrq"));

    t.processor->requestInstrumentLoad(-1, missing, false, true);
    EXPECT_FALSE(t.processor->lastLoadSucceeded);
    EXPECT_TRUE(t.h.dialogs->messages.isEmpty());
    EXPECT_EQ(t.processor->getCurrentInstrumentPath(), missing) << "the path names the file that failed";

    RecordingEditor editor;
    t.processor->attachEditor(editor);
    t.processor->requestInstrumentLoad(-1, missing, true, false);
    ASSERT_TRUE(finishLoads(*t.processor));
    ASSERT_TRUE(pumpMessagesUntil([&] { return editor.faceRebuilds == 1; }));
    EXPECT_EQ(t.h.dialogs->messages, juce::StringArray("Vornel: Unable to load this instrument."));
    EXPECT_EQ(editor.overlaysHidden, 1);
    t.processor->detachEditor(editor);
}

TEST(Loading, AnEditorOpenedAfterAFailedLoadTriesThatInstrumentAgain)
{
    ThreeInstruments t;
    t.make();
    const std::string later = t.h.path("Later/Delta.vrq");
    t.processor->requestInstrumentLoad(-1, juce::String(later), false, true);
    ASSERT_FALSE(t.processor->lastLoadSucceeded);

    t.h.writeInstrument("Later/Delta.vrq", "Delta", {{"a.wav"}});
    std::unique_ptr<juce::AudioProcessorEditor> editor(t.processor->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(finishLoads(*t.processor));
    EXPECT_TRUE(t.processor->lastLoadSucceeded);
    EXPECT_EQ(t.processor->instrument.name, "Delta");
    editor.reset();
}

TEST(Loading, HostsMayCallStateAndProgramFunctionsFromManyThreadsAtOnce)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    for (const char* name : {"A", "B", "C"})
        h.writeLibraryInstrument(std::string(name) + ".vrq", name, {{"a.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();

    std::atomic<int> running{3};
    std::vector<std::thread> hostThreads;
    for (int t = 0; t < 3; ++t)
        hostThreads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 20; ++i)
                {
                    processor->setCurrentProgram((i + t) % 3);
                    juce::MemoryBlock state;
                    processor->getStateInformation(state);
                    if (i % 4 == t)
                        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                    processor->getCurrentProgram();
                }
                --running;
            });
    EXPECT_TRUE(pumpMessagesUntil([&] { return running == 0; }));
    for (auto& thread : hostThreads)
        thread.join();
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_FALSE(processor->loadInProgress);
    EXPECT_EQ(processor->instrument.groups.size(), 2u);
}

TEST(Loading, ChangesOfTheActiveGroupsWaitForTheEditorToAskWithoutCallingIt)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("Two.vrq", "Two", {{"a.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();
    RecordingEditor editor;
    processor->attachEditor(editor);
    processor->takeActiveGroupsChange();
    EXPECT_FALSE(processor->takeActiveGroupsChange());

    // The engine announces the change on whichever thread made it, the audio thread included.
    processor->instrument.activateGroup(processor->instrument.groups[1].get());
    EXPECT_TRUE(processor->takeActiveGroupsChange());
    EXPECT_FALSE(processor->takeActiveGroupsChange());
    EXPECT_EQ(editor.faceRebuilds, 0);
    processor->detachEditor(editor);
}

TEST(Loading, ARateOrResetFromTheHostWaitsForTheInstrumentToBeFreeAndDoesNotBlock)
{
    // Hosts prepare and reset plug-ins without the callback lock, on threads of their own, also
    // while a load replaces the groups and voices the rate and the reset reach.
    struct Case
    {
        const char* what;
        bool duringARead; // else while the editor holds the instrument
    };
    const Case cases[] = {{"during a read", true}, {"while the editor holds the instrument", false}};
    for (const auto& c : cases)
    {
        ThreeInstruments t;
        t.make();
        t.processor->prepareToPlay(44100.0, 512);
        RecordingEditor editor;
        t.processor->attachEditor(editor);

        std::atomic<float> rateWhileBusy{0.0f};
        const auto hostPrepares = [&]
        {
            std::thread host(
                [&]
                {
                    t.processor->prepareToPlay(48000.0, 512);
                    t.processor->reset();
                });
            host.join();
            rateWhileBusy = t.processor->instrument.sampleRate;
        };
        if (c.duringARead)
        {
            editor.atNextProgress = hostPrepares;
            t.processor->setCurrentProgram(t.index("Gamma"));
            ASSERT_TRUE(finishLoads(*t.processor)) << c.what;
            EXPECT_EQ(t.processor->instrument.name, "Gamma") << c.what;
        }
        else
        {
            ASSERT_TRUE(t.processor->tryHoldInstrument());
            hostPrepares();
            t.processor->releaseInstrument();
        }

        EXPECT_FLOAT_EQ(rateWhileBusy, 44100.0f) << c.what;
        EXPECT_FLOAT_EQ(t.processor->instrument.sampleRate, 48000.0f) << c.what;
        for (const auto& group : t.processor->instrument.groups)
            for (const auto& sample : group->samples)
            {
                const float releaseCoefficient = sample->releaseCoef;
                sample->updateDerived();
                EXPECT_EQ(sample->releaseCoef, releaseCoefficient) << c.what << ": derived at the new rate";
            }
        t.processor->detachEditor(editor);
    }
}

TEST(Loading, DestroyingThePluginWhileItsFolderQuestionIsOpenClosesTheQuestion)
{
    ThreeInstruments t;
    t.make();
    t.h.dialogs->leaveQuestionsOpen = true;
    t.processor->setCurrentProgram(t.index("Beta"));
    ASSERT_TRUE(pumpMessagesUntil([&] { return t.h.dialogs->questionsOpen == 1; }));

    // The question waits on the screen, with no loop of the plug-in's own running it, so the
    // host may delete the plug-in meanwhile: the loader gives up its wait and stops.
    t.processor.reset();
    EXPECT_EQ(t.h.dialogs->questionsOpen, 0);
    EXPECT_EQ(t.h.dialogs->questionsWithdrawn, 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(t.h.dialogs->folderQuestions.size(), 1u);
}

TEST(Loading, ASynchronousLoadWaitingForTheLoaderWithdrawsTheLoadersQuestion)
{
    ThreeInstruments t;
    t.make();
    t.h.dialogs->leaveQuestionsOpen = true;
    t.processor->setCurrentProgram(t.index("Beta"));
    ASSERT_TRUE(pumpMessagesUntil([&] { return t.h.dialogs->questionsOpen == 1; }));

    // The message thread restores a state while the loader waits for the user: nobody could
    // answer, and the state wants an instrument of its own.
    const juce::MemoryBlock state = t.stateNaming("C.vrq");
    t.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(t.processor->instrument.name, "Gamma");
    ASSERT_TRUE(finishLoads(*t.processor));
    EXPECT_EQ(t.h.dialogs->questionsOpen, 0);
    EXPECT_EQ(t.h.dialogs->questionsWithdrawn, 1);
    EXPECT_EQ(t.processor->instrument.name, "Gamma");
}
