/*
 * Scripted dialogs record each folder question and either leave it on the screen or answer it
 * through a posted message, so the answer arrives only when the test lets the message thread
 * dispatch. Each ScriptedQuestion shares an open flag with that message: whichever comes first,
 * the answer or the question's destruction, clears the flag and adjusts the script's counters, so
 * a question is either answered or withdrawn. The harness also writes WAV and instrument files
 * into its temporary folder, builds processors around the scripted dialogs, and pumps messages
 * until a condition holds.
 */
#include "ProcessorHarness.h"

#include "support/FileBuilders.h"

#include <filesystem>
#include <utility>

namespace
{
// A scripted chooser on the screen. Its answer comes by a message, unless it was closed first.
class ScriptedQuestion : public CQuestion
{
public:
    // Constructing counts as opening; either answer() or the destructor brings questionsOpen back
    // down.
    explicit ScriptedQuestion(std::shared_ptr<DialogScript> s) : script(std::move(s))
    {
        ++script->questionsOpen;
    }
    ~ScriptedQuestion() override
    {
        // Still open at destruction means the processor closed it before any answer, which counts
        // as a withdrawal.
        if (*open)
        {
            --script->questionsOpen;
            ++script->questionsWithdrawn;
        }
        *open = false;
    }

    // Gives the answer, if the question is still open: then it is no longer.
    static void answer(const std::shared_ptr<bool>& open, DialogScript& script,
                       const CDialogs::FolderAnswer& answered, std::optional<juce::File> folder)
    {
        // An answer message that runs after the question was destroyed finds the flag false, so
        // the callback of a withdrawn question is never called.
        if (!*open)
            return;
        *open = false;
        --script.questionsOpen;
        answered(std::move(folder));
    }

    std::shared_ptr<DialogScript> script;
    // Shared, so the posted answer can still read it after the question itself is gone.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
};
} // namespace

std::unique_ptr<CQuestion> ScriptedDialogs::askForFolder(const juce::String& title, const juce::File& start,
                                                         FolderAnswer answered)
{
    // Recorded even when the question is left open, so tests see every ask.
    script->folderQuestions.push_back({title, start});
    auto question = std::make_unique<ScriptedQuestion>(script);
    // Left open: no answer is posted, and only the processor destroying the question closes it.
    if (script->leaveQuestionsOpen)
        return question;
    // An empty deque leaves folder empty, which answers as a cancel.
    std::optional<juce::File> folder;
    if (!script->folderAnswers.empty())
    {
        folder = script->folderAnswers.front();
        script->folderAnswers.pop_front();
    }
    // The lambda holds the flag and the script by shared pointer, not the question, since the
    // processor may destroy the question before this message runs.
    juce::MessageManager::callAsync([open = question->open, s = script, answered = std::move(answered),
                                     folder] { ScriptedQuestion::answer(open, *s, answered, folder); });
    return question;
}

void ScriptedDialogs::showMessage(const juce::String& title, const juce::String& text)
{
    script->messages.add(title + ": " + text);
}

void ScriptedDialogs::showWaitCursor(bool shown)
{
    if (shown)
        ++script->waitCursorShows;
}

void RecordingEditor::setLoadingProgress(float)
{
    ++progressReports;
    // Cleared before running, so the action runs at one progress report only.
    if (auto action = std::exchange(atNextProgress, nullptr))
        action();
    progressReported.signal();
}

ProcessorHarness::ProcessorHarness()
{
    std::filesystem::create_directories(temp.path("Library"));
}

std::string ProcessorHarness::folder(const std::string& name) const
{
    const std::string full = temp.path(name);
    std::filesystem::create_directories(full);
    return full;
}

std::string ProcessorHarness::writeWav(const std::string& relativePath) const
{
    const std::string file = temp.path(relativePath);
    pack::writeWav(file, testfiles::rampAudio(300, 1));
    return file;
}

std::string ProcessorHarness::writeInstrument(const std::string& relativePath, const std::string& name,
                                              const std::vector<std::vector<std::string>>& groups,
                                              const std::string& vendor) const
{
    std::vector<std::vector<std::string>> wavPaths;
    for (const auto& group : groups)
    {
        wavPaths.emplace_back();
        for (const auto& wav : group)
            wavPaths.back().push_back(temp.path(wav));
    }
    pack::InstrumentDescription description = testfiles::instrumentOf(wavPaths);
    description.name = name;
    description.vendor = vendor;
    // Both streaming fields are zero so the instrument's samples are held in memory, not streamed
    // from disk.
    description.record.diskStreaming = description.record.storedDiskStreaming = 0;
    const std::string file = temp.path(relativePath);
    std::string error;
    pack::writeInstrument(description, file, error);
    return file;
}

std::string ProcessorHarness::writeLibraryInstrument(const std::string& relativePath, const std::string& name,
                                                     const std::vector<std::vector<std::string>>& groups,
                                                     const std::string& vendor) const
{
    return writeInstrument("Library/" + relativePath, name, groups, vendor);
}

std::unique_ptr<CVRN> ProcessorHarness::makeProcessor()
{
    CVRNSetup setup;
    setup.instrumentsFolder = libraryFolder();
    setup.settingsFile = settingsFile();
    // Every processor made here shares this harness's DialogScript, so the test reads what any of
    // them asked.
    setup.dialogs = std::make_unique<ScriptedDialogs>(dialogs);
    return std::make_unique<CVRN>(std::move(setup));
}

bool pumpMessagesUntil(const std::function<bool()>& done)
{
    auto* messageManager = juce::MessageManager::getInstance();
    // 6000 rounds of at most 10 ms each give the minute the header names; done() is checked once
    // more after the last round.
    for (int round = 0; round < 6000; ++round)
    {
        if (done())
            return true;
        messageManager->runDispatchLoopUntil(10);
    }
    return done();
}

bool finishLoads(CVRN& processor)
{
    const bool ended = pumpMessagesUntil([&] { return !processor.isThreadRunning(); });
    // The loading thread's last word to the editor is a message of its own.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return ended;
}
