#pragma once

// What the processor tests share: a library folder of instruments written in the test, a settings
// file of the test's own, scripted dialogs that record every question, an editor that records what
// it is told, and a way to let the message thread run (the test's main thread is the message
// thread, and dispatches messages only when a test asks it to).

#include "support/TempFolder.h"

#include "plugin/CVRN.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The answers a test scripts and the questions the processor asked. Questions are asked on the
// message thread only, and answered there by a message of their own; the test reads them there
// too.
struct DialogScript
{
    struct FolderQuestion
    {
        juce::String title;
        juce::File start;
    };

    bool canAsk = true;
    // Folder questions stay on the screen, unanswered, until the processor withdraws them.
    bool leaveQuestionsOpen = false;
    std::deque<std::optional<juce::File>> folderAnswers; // used front first; none left: cancel
    std::vector<FolderQuestion> folderQuestions;
    int questionsOpen = 0;
    int questionsWithdrawn = 0; // closed by the processor before they were answered
    juce::StringArray messages; // "title: text"
    int waitCursorShows = 0;
};

class ScriptedDialogs : public CDialogs
{
public:
    explicit ScriptedDialogs(std::shared_ptr<DialogScript> s) : script(std::move(s)) {}

    bool canAsk() override { return script->canAsk; }
    std::unique_ptr<CQuestion> askForFolder(const juce::String& title, const juce::File& start,
                                            FolderAnswer answered) override;
    void showMessage(const juce::String& title, const juce::String& text) override;
    void showWaitCursor(bool shown) override;

private:
    std::shared_ptr<DialogScript> script;
};

// Counts what the processor tells its editor. Progress comes on the loading thread.
class RecordingEditor : public CEditorDelegate
{
public:
    void showLoadingOverlay() override { ++overlaysShown; }
    void setLoadingProgress(float) override;
    void hideLoadingOverlay() override { ++overlaysHidden; }
    void rebuildPlayerFace() override { ++faceRebuilds; }
    void showMissingSamples(const juce::String&, const juce::StringArray& samples) override
    {
        ++noticesShown;
        lastNoticeSamples = samples;
    }

    std::atomic<int> overlaysShown{0};
    std::atomic<int> overlaysHidden{0};
    std::atomic<int> faceRebuilds{0};
    std::atomic<int> progressReports{0};
    int noticesShown = 0; // message thread, as lastNoticeSamples
    juce::StringArray lastNoticeSamples;
    // Signalled at every progress report.
    juce::WaitableEvent progressReported;
    // Run once, at the next progress report, on the thread of the load.
    std::function<void()> atNextProgress;
};

// The processor's surroundings in a temporary folder.
class ProcessorHarness
{
public:
    ProcessorHarness();

    juce::String libraryFolder() const { return juce::String(temp.path("Library")); }
    juce::File settingsFile() const { return juce::File(temp.path("Settings/pluginsettings.dat")); }

    // A full path inside the temporary folder (folders on the way are made).
    std::string path(const std::string& name) const { return temp.path(name); }
    // A folder inside the temporary folder, made if need be.
    std::string folder(const std::string& name) const;

    // A short mono WAV file.
    std::string writeWav(const std::string& relativePath) const;

    // An instrument file with one group per entry of groups, each playing the given WAV files
    // (relative to the temporary folder), held in memory. Returns its full path.
    std::string writeInstrument(const std::string& relativePath, const std::string& name,
                                const std::vector<std::vector<std::string>>& groups,
                                const std::string& vendor = "Test Vendor") const;
    // The same, directly in the library folder or a subfolder of it.
    std::string writeLibraryInstrument(const std::string& relativePath, const std::string& name,
                                       const std::vector<std::vector<std::string>>& groups,
                                       const std::string& vendor = "Test Vendor") const;

    std::unique_ptr<CVRN> makeProcessor();

    std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();

private:
    TempFolder temp;
};

// Dispatches messages on the calling (message) thread until done() holds; false when it does not
// within a minute, which only a hung load explains.
bool pumpMessagesUntil(const std::function<bool()>& done);

// Lets every load of the processor finish, its editor notifications included.
bool finishLoads(CVRN& processor);
