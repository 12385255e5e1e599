#include "ProcessorHarness.h"

#include "support/FileBuilders.h"

#include <filesystem>
#include <utility>

std::optional<juce::File> ScriptedDialogs::chooseFolder(const juce::String& title, const juce::File& start)
{
    script->folderQuestions.push_back({title, start});
    if (script->folderAnswers.empty())
        return std::nullopt;
    auto answer = script->folderAnswers.front();
    script->folderAnswers.pop_front();
    return answer;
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

std::unique_ptr<CVRN> ProcessorHarness::makeProcessor(std::chrono::milliseconds pickUpTimeout)
{
    CVRNSetup setup;
    setup.instrumentsFolder = libraryFolder();
    setup.settingsFile = settingsFile();
    setup.dialogs = std::make_unique<ScriptedDialogs>(dialogs);
    setup.messageThreadPickUpTimeout = pickUpTimeout;
    return std::make_unique<CVRN>(std::move(setup));
}

bool pumpMessagesUntil(const std::function<bool()>& done)
{
    auto* messageManager = juce::MessageManager::getInstance();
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
