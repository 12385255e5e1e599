// Finding the samples of an instrument whose sample folder has moved: the searches, the folder
// chooser, and the folder remembered in the settings file.

#include "ProcessorHarness.h"

#include "support/FileBuilders.h"

#include "engine/MGroup.h"
#include "engine/MSample.h"
#include "plugin/SampleSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
// HOME points at a folder of the test's own while it lives.
class ScopedHome
{
public:
    explicit ScopedHome(const std::string& folder)
    {
        // The previous HOME is saved only if it was set; the destructor writes that saved value
        // back.
        if (const char* home = std::getenv("HOME"))
            previous = home;
        setenv("HOME", folder.c_str(), 1);
    }
    ~ScopedHome() { setenv("HOME", previous.c_str(), 1); }
    // Copying is deleted so only one object writes HOME back.
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::string previous;
};

// Two instruments whose samples lie in Original/Strings and Original/Winds, beside the library;
// the test then moves Original elsewhere.
struct MovedSamples
{
    // h is declared before home, so the harness exists when h.folder("Home") runs, and on
    // destruction HOME is restored before the harness goes.
    MovedSamples() : home(h.folder("Home"))
    {
        // Four sample files in total: Strings uses three of them in two groups (two samples, then
        // one), and Winds uses the flute.
        for (const char* wav : {"Original/Strings/violin1.wav", "Original/Strings/violin2.wav",
                                "Original/Strings/Deep/viola.wav", "Original/Winds/flute.wav"})
            h.writeWav(wav);
        h.writeLibraryInstrument("Strings.vrq", "Strings",
                                 {{"Original/Strings/violin1.wav", "Original/Strings/violin2.wav"},
                                  {"Original/Strings/Deep/viola.wav"}});
        h.writeLibraryInstrument("Winds.vrq", "Winds", {{"Original/Winds/flute.wav"}});
    }

    void moveSamplesTo(const std::string& folder)
    {
        // The destination's parent folders are made first so that the rename can move the whole
        // Original tree into a nested path such as Moved/Original.
        std::filesystem::create_directories(std::filesystem::path(h.path(folder)).parent_path());
        std::filesystem::rename(h.path("Original"), h.path(folder));
    }

    // Reads the named library instrument again, on the loading thread: the only load that waits
    // for the user's answers.
    void load(CVRN& processor, const juce::String& name)
    {
        // The instrument is chosen by its index in libraryNames, and the test expects finishLoads
        // to report true afterwards.
        processor.requestInstrumentLoad(processor.libraryNames.indexOf(name), {}, true, false);
        EXPECT_TRUE(finishLoads(processor));
    }

    int samplesOf(const CVRN& processor) const
    {
        // Adds up the samples of all groups; for Strings this is 2 + 1 = 3.
        int count = 0;
        for (const auto& group : processor.instrument.groups)
            count += static_cast<int>(group->samples.size());
        return count;
    }

    ProcessorHarness h;
    ScopedHome home;
};
} // namespace

TEST(SampleSearch, FindsTheFirstFileOfThatNameBelowTheFoldersInOrder)
{
    ProcessorHarness h;
    h.writeWav("One/Deep/Deeper/hit.wav");
    h.writeWav("Two/hit.wav");
    // The folder name holds a semicolon, the list separator, and the file name holds a comma, so
    // the quoting cases below have something to keep intact.
    h.writeWav("Three; with a semicolon/snare, soft.wav");
    const std::string one = h.path("One");
    const std::string two = h.path("Two");
    const std::string three = h.path("Three; with a semicolon");

    struct Case
    {
        juce::String searchPath;
        juce::String fileName;
        juce::String expected;
    };
    // In order: a recursive find three levels deep; the earlier of two folders wins; blanks, empty
    // entries and quotes are stripped; a relative entry does not stop the search; a quoted entry
    // keeps its semicolon; then a case mismatch, an absent file, a nonexistent folder, an empty
    // path and an empty name, each of which gives "".
    const Case cases[] = {
        {juce::String(one), "hit.wav", juce::String(h.path("One/Deep/Deeper/hit.wav"))},
        {juce::String(two + ";" + one), "hit.wav", juce::String(h.path("Two/hit.wav"))},
        {" ;\"" + juce::String(one) + "\" ; ", "hit.wav", juce::String(h.path("One/Deep/Deeper/hit.wav"))},
        {"relative/folder;" + juce::String(two), "hit.wav", juce::String(h.path("Two/hit.wav"))},
        {"\"" + juce::String(three) + "\"", "snare, soft.wav",
         juce::String(h.path("Three; with a semicolon/snare, soft.wav"))},
        {juce::String(one), "HIT.wav", ""},
        {juce::String(one), "kick.wav", ""},
        {juce::String(h.path("Nowhere")), "hit.wav", ""},
        {"", "hit.wav", ""},
        {juce::String(one), "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findFileInSearchPath(c.searchPath, c.fileName), c.expected)
            << c.searchPath << " " << c.fileName;

    // searchPathOf must produce a string that findFileInSearchPath reads back as the same folder,
    // even when the folder's name contains the separator.
    EXPECT_EQ(findFileInSearchPath(searchPathOf(juce::File(three)), "snare, soft.wav"),
              juce::String(h.path("Three; with a semicolon/snare, soft.wav")));
}

TEST(SampleSearch, TakesTheFileNameAfterEitherSeparator)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // Both '/' and '\\' count as separators and the last one wins, even when mixed; a path with
    // none is all name, and a trailing separator leaves an empty name.
    const Case cases[] = {
        {"/lib/Samples/C4.wav", "C4.wav"},
        {"D:\\Lib\\Samples\\C4.wav", "C4.wav"},
        {"/lib/Samples\\C4.wav", "C4.wav"},
        {"C4.wav", "C4.wav"},
        {"/lib/Samples/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sampleFileName(c.path), juce::String(c.name)) << c.path;
}

TEST(Relocation, OneAnswerFindsEverySampleOfTheMovedFolderInThisLoadAndTheNext)
{
    MovedSamples m;
    auto processor = m.h.makeProcessor();
    m.moveSamplesTo("Moved/Original");
    const juce::File moved(m.h.path("Moved"));
    // One scripted answer is queued: the Moved folder, the parent of the relocated Original.
    m.h.dialogs->folderAnswers.push_back(moved);

    m.load(*processor, "Strings");
    EXPECT_EQ(m.samplesOf(*processor), 3);
    ASSERT_EQ(m.h.dialogs->folderQuestions.size(), 1u);
    // Only one question is asked, about the first sample that cannot be found, and the single
    // answer serves the other two Strings samples as well.
    EXPECT_EQ(m.h.dialogs->folderQuestions[0].title, "Locate Sample Folder for violin1.wav");
    // The answer is stored under "missing folder" in the settings.
    EXPECT_EQ(processor->settings->getValue("missing folder"), moved.getFullPathName());
    EXPECT_TRUE(processor->getMissingSamples().isEmpty());

    m.load(*processor, "Winds");
    EXPECT_EQ(m.samplesOf(*processor), 1);
    EXPECT_EQ(m.h.dialogs->folderQuestions.size(), 1u) << "the remembered folder serves the next instrument";

    // Made again, the plug-in finds them in the folder remembered in its settings file.
    processor.reset();
    auto reloaded = m.h.makeProcessor();
    m.load(*reloaded, "Strings");
    EXPECT_EQ(m.samplesOf(*reloaded), 3);
    m.load(*reloaded, "Winds");
    EXPECT_EQ(m.samplesOf(*reloaded), 1);
    // The count is still the single question from the first instance; the reloaded instance asked
    // nothing.
    EXPECT_EQ(m.h.dialogs->folderQuestions.size(), 1u);
}

TEST(Relocation, WithNothingRememberedSearchesTheHomeFolderAndAsksStartingThere)
{
    MovedSamples m;
    auto processor = m.h.makeProcessor();
    // The samples now lie under HOME (Home/Music/Original), which the search finds without a
    // question when nothing is remembered.
    m.moveSamplesTo("Home/Music/Original");
    m.load(*processor, "Winds");
    EXPECT_EQ(m.samplesOf(*processor), 1);
    EXPECT_TRUE(m.h.dialogs->folderQuestions.empty());

    // With Home/Music gone the Strings samples exist nowhere, so a question must come, and its
    // starting folder is the home folder.
    std::filesystem::remove_all(m.h.path("Home/Music"));
    m.load(*processor, "Strings");
    ASSERT_FALSE(m.h.dialogs->folderQuestions.empty());
    EXPECT_EQ(m.h.dialogs->folderQuestions[0].start, juce::File(m.h.folder("Home")));
}

TEST(Relocation, SamplesMovedWithinTheirExpectedFolderAreFoundWithoutAsking)
{
    MovedSamples m;
    auto processor = m.h.makeProcessor();
    // The flute moves to a subfolder of its own expected folder, so a search below that folder
    // finds it.
    std::filesystem::create_directories(m.h.path("Original/Winds/Renamed"));
    std::filesystem::rename(m.h.path("Original/Winds/flute.wav"),
                            m.h.path("Original/Winds/Renamed/flute.wav"));
    m.load(*processor, "Winds");
    EXPECT_EQ(m.samplesOf(*processor), 1);
    EXPECT_TRUE(m.h.dialogs->folderQuestions.empty());
    // Nothing is asked, so nothing is remembered: the setting stays empty.
    EXPECT_EQ(processor->settings->getValue("missing folder"), "");
}

TEST(Relocation, AFolderWithoutTheSampleIsStillRememberedAndThreeFailedAnswersStopTheQuestions)
{
    MovedSamples m;
    // Five sample entries in three groups, with violin1.wav listed twice.
    m.h.writeLibraryInstrument("Ensemble.vrq", "Ensemble",
                               {{"Original/Strings/violin1.wav", "Original/Strings/violin2.wav"},
                                {"Original/Strings/Deep/viola.wav", "Original/Winds/flute.wav"},
                                {"Original/Strings/violin1.wav"}});
    auto processor = m.h.makeProcessor();
    m.moveSamplesTo("Moved/Original");
    const juce::File wrong(m.h.folder("Wrong"));
    // Only one answer is queued, and it is a folder that holds none of the samples.
    m.h.dialogs->folderAnswers.push_back(wrong);

    m.load(*processor, "Ensemble");
    EXPECT_EQ(processor->instrument.name, "Ensemble");
    EXPECT_EQ(m.samplesOf(*processor), 0);
    // The wrong folder is the first answer; the next two questions find the queue empty, and after
    // the third no more are asked.
    EXPECT_EQ(m.h.dialogs->folderQuestions.size(), 3u) << "a wrong folder and two cancels, then no more";
    EXPECT_EQ(processor->settings->getValue("missing folder"), wrong.getFullPathName());
    // Five matches the entry count, so the listed-twice violin1.wav is reported twice.
    EXPECT_EQ(processor->getMissingSamples().size(), 5)
        << "every sample left out is told, asked about or not";
    EXPECT_TRUE(processor->lastLoadSucceeded) << "missing samples do not fail the load";
}

TEST(Relocation, TheDefaultSettingsFileLivesInTheUsersConfigurationFolder)
{
    ProcessorHarness h;
    const std::string homeFolder = h.path("Home");
    std::filesystem::create_directories(homeFolder);
    ScopedHome home(homeFolder);
    // XDG_CONFIG_HOME is saved and unset so that the default settings location falls under the
    // redirected HOME.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string previousXdg = xdg != nullptr ? xdg : "";
    unsetenv("XDG_CONFIG_HOME");
    {
        // No settings file is given in the setup, so the processor picks its default location.
        CVRNSetup setup;
        setup.instrumentsFolder = h.libraryFolder();
        setup.dialogs = std::make_unique<ScriptedDialogs>(h.dialogs);
        CVRN processor(std::move(setup));
        processor.settings->setValue("missing folder", "/somewhere");
    }
    // An XDG_CONFIG_HOME that was empty before is left unset.
    if (!previousXdg.empty())
        setenv("XDG_CONFIG_HOME", previousXdg.c_str(), 1);

    juce::PropertiesFile::Options options;
    // The file is read back with the binary storage format.
    options.storageFormat = juce::PropertiesFile::storeAsBinary;
    // The expected default location is $HOME/.config/Vornel/pluginsettings.dat.
    juce::PropertiesFile written(juce::File(homeFolder + "/.config/Vornel/pluginsettings.dat"), options);
    EXPECT_EQ(written.getValue("missing folder"), "/somewhere");
}

TEST(Relocation, ALoadOffTheLoadingThreadAsksNobodyAndLeavesItsQuestionForTheEditor)
{
    // The constructor's load (the host may only be scanning its plug-ins), and restores on the
    // message thread or on a worker the message thread may wait for: none of them may wait for an
    // answer. The first sample they cannot find is asked about once an editor is open, and the
    // answer reads the instrument again with the settings it has now.
    enum class Caller
    {
        constructor,
        restoreOnTheMessageThread,
        restoreOnAWorker,
    };
    for (const Caller caller :
         {Caller::constructor, Caller::restoreOnTheMessageThread, Caller::restoreOnAWorker})
    {
        // The caller's number goes into the trace so that a failure shows which of the three cases
        // it came from.
        SCOPED_TRACE(static_cast<int>(caller));
        MovedSamples m;
        // With Winds.vrq removed, Strings is the only library instrument, so every case ends up
        // loading it.
        std::filesystem::remove(m.h.path("Library/Winds.vrq"));
        std::unique_ptr<CVRN> processor;
        if (caller == Caller::constructor)
        {
            m.moveSamplesTo("Moved/Original");
            processor = m.h.makeProcessor();
        }
        else
        {
            // The state is saved while the samples are still in place; a new processor is then
            // made after the move, and the state is restored into it.
            auto saving = m.h.makeProcessor();
            juce::MemoryBlock state;
            saving->getStateInformation(state);
            saving.reset();
            m.moveSamplesTo("Moved/Original");
            processor = m.h.makeProcessor();
            const auto restore = [&]
            { processor->setStateInformation(state.getData(), static_cast<int>(state.getSize())); };
            if (caller == Caller::restoreOnAWorker)
                std::thread(restore).join();
            else
                restore();
        }
        ASSERT_EQ(processor->instrument.name, "Strings");
        EXPECT_EQ(m.samplesOf(*processor), 0);
        // Messages are pumped for a while, and still no question may appear while no editor is
        // attached.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(m.h.dialogs->folderQuestions.empty()) << "no window without an editor";

        // The volume is changed after the load, so the value kept at -7 shows the re-read used the
        // instrument's current settings.
        processor->instrument.record.volume = -7.0f;
        const juce::File moved(m.h.path("Moved"));
        m.h.dialogs->folderAnswers.push_back(moved);
        RecordingEditor editor;
        processor->attachEditor(editor);
        // Attaching the editor lets the pending question run; the test pumps messages until all
        // three Strings samples are loaded.
        ASSERT_TRUE(pumpMessagesUntil([&] { return m.samplesOf(*processor) == 3; }));
        ASSERT_TRUE(finishLoads(*processor));
        ASSERT_EQ(m.h.dialogs->folderQuestions.size(), 1u);
        EXPECT_EQ(m.h.dialogs->folderQuestions[0].title, "Locate Sample Folder for violin1.wav");
        EXPECT_EQ(processor->settings->getValue("missing folder"), moved.getFullPathName());
        EXPECT_FLOAT_EQ(processor->instrument.record.volume, -7.0f) << "the settings it had";
        processor->detachEditor(editor);
    }
}

TEST(Relocation, DestroyingThePluginDuringASearchStopsTheWalk)
{
    // A home folder whose walk takes hours: each of forty levels links twice to the next.
    MovedSamples m;
    // Forty levels, each linking twice to the next, give 2^40 routes through the tree, so a full
    // walk would never end within the test.
    const std::string levels = m.h.folder("Levels");
    for (int level = 0; level < 40; ++level)
    {
        const std::string here = levels + "/" + std::to_string(level);
        const std::string next = levels + "/" + std::to_string(level + 1);
        std::filesystem::create_directories(here);
        std::filesystem::create_directories(next);
        for (const char* link : {"/a", "/b"})
            std::filesystem::create_directory_symlink(next, here + link);
    }
    // Home/Deep leads into level 0, which puts the maze inside the home folder search.
    std::filesystem::create_directory_symlink(levels + "/0", m.h.path("Home/Deep"));
    auto processor = m.h.makeProcessor();
    m.moveSamplesTo("Moved/Original");
    RecordingEditor editor;
    processor->attachEditor(editor);
    processor->requestInstrumentLoad(processor->libraryNames.indexOf("Winds"), {}, true, false);
    // The first progress report shows the loader has started; the instrument is Winds, whose
    // flute.wav is no longer in its folder.
    ASSERT_TRUE(editor.progressReported.wait(60000));

    // The loader now walks the home folder for flute.wav.
    processor->detachEditor(editor);
    // Destroying the processor mid-walk must return and leave no question asked.
    processor.reset();
    EXPECT_TRUE(m.h.dialogs->folderQuestions.empty());
}

TEST(Relocation, SamplesThatShareAFileNameAreFoundInTheFoldersThatMatchTheirOwn)
{
    ProcessorHarness h;
    ScopedHome home(h.folder("Home"));
    // Told apart by their lengths.
    pack::writeWav(h.path("Original/Loud/C4.wav"), testfiles::rampAudio(500, 1));
    pack::writeWav(h.path("Original/Soft/C4.wav"), testfiles::rampAudio(300, 1));
    h.writeLibraryInstrument("Layers.vrq", "Layers", {{"Original/Soft/C4.wav"}, {"Original/Loud/C4.wav"}});
    auto processor = h.makeProcessor();
    std::filesystem::create_directories(h.path("Moved"));
    std::filesystem::rename(h.path("Original"), h.path("Moved/Original"));
    // A single answer, the parent of the moved Original folder.
    h.dialogs->folderAnswers.push_back(juce::File(h.path("Moved")));

    // Layers is the only library instrument, so it has index 0.
    processor->requestInstrumentLoad(0, {}, true, false);
    ASSERT_TRUE(finishLoads(*processor));
    ASSERT_EQ(processor->instrument.groups.size(), 2u);
    // Group 0 lists Soft and must get the 300-frame file; group 1 lists Loud and must get the
    // 500-frame one.
    for (const auto& [group, frames] :
         {std::pair<size_t, uint64_t>{0, 300}, std::pair<size_t, uint64_t>{1, 500}})
    {
        ASSERT_EQ(processor->instrument.groups[group]->samples.size(), 1u) << group;
        EXPECT_EQ(processor->instrument.groups[group]->samples[0]->lengthInFrames, frames) << group;
    }
}

TEST(Relocation, EverySampleALoadLeavesOutIsToldOnceInTheEditorAndInTheLog)
{
    MovedSamples m;
    // Listed after Strings, which the plug-in loads when it is made, with all its samples.
    m.h.writeLibraryInstrument("Tutti.vrq", "Tutti",
                               {{"Original/Strings/violin1.wav", "Original/Strings/violin2.wav"},
                                {"Original/Strings/Deep/viola.wav", "Original/Winds/flute.wav"},
                                {"Original/Gone/horn.wav"}});
    auto processor = m.h.makeProcessor();
    m.moveSamplesTo("Moved/Original");
    RecordingEditor editor;
    processor->attachEditor(editor);

    // Three questions cancelled; the reader asks no more, and leaves out all five samples.
    m.load(*processor, "Tutti");
    // Messages are pumped until the editor has shown exactly one notice.
    ASSERT_TRUE(pumpMessagesUntil([&] { return editor.noticesShown == 1; }));
    EXPECT_EQ(m.h.dialogs->folderQuestions.size(), 3u);
    // The expected list holds the paths as the instrument names them, in the order they are
    // listed.
    const juce::StringArray expected{
        m.h.path("Original/Strings/violin1.wav"), m.h.path("Original/Strings/violin2.wav"),
        m.h.path("Original/Strings/Deep/viola.wav"), m.h.path("Original/Winds/flute.wav"),
        m.h.path("Original/Gone/horn.wav")};
    EXPECT_EQ(editor.lastNoticeSamples, expected);
    EXPECT_EQ(processor->getMissingSamples(), expected);

    // The log is read from a file named loads.log beside the settings file.
    const juce::String log = m.h.settingsFile().getSiblingFile("loads.log").loadFileAsString();
    for (const auto& sample : expected)
        EXPECT_TRUE(log.contains(sample)) << sample;

    // Told once: an editor opened afterwards is not told again.
    processor->detachEditor(editor);
    RecordingEditor later;
    processor->attachEditor(later);
    // The later editor gets time to receive a notice and must still show none.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(later.noticesShown, 0);
    processor->detachEditor(later);
}

TEST(Settings, TwoInstancesSharingTheFileKeepWhatEachRemembered)
{
    MovedSamples m;
    auto first = m.h.makeProcessor();
    auto second = m.h.makeProcessor();
    // The first instance stores a key that the second one never touches.
    first->settings->setValue("load instrument", "/first/folder");
    m.moveSamplesTo("Moved/Original");
    // The second instance gets the answer, which stores "missing folder" in the shared file.
    m.h.dialogs->folderAnswers.push_back(juce::File(m.h.path("Moved")));
    m.load(*second, "Strings");
    EXPECT_EQ(m.samplesOf(*second), 3);
    second.reset();

    // The first instance, open all along, finds the samples in the folder the second one was given.
    m.load(*first, "Winds");
    EXPECT_EQ(m.samplesOf(*first), 1);
    EXPECT_EQ(m.h.dialogs->folderQuestions.size(), 1u);
    first.reset();

    auto third = m.h.makeProcessor();
    // A third instance sees both keys, so neither write dropped the other instance's value.
    EXPECT_EQ(third->settings->getValue("load instrument"), "/first/folder");
    EXPECT_EQ(third->settings->getValue("missing folder"), juce::File(m.h.path("Moved")).getFullPathName());
}
