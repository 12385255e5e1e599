#pragma once

// The plug-in's audio processor: the one object a host creates per plug-in instance. It owns the
// instrument, presents sixteen stereo outputs, turns each block's MIDI into engine events, renders
// the block through the engine and keeps the output peaks the editor's meters show. It holds the
// instrument library (the host's programs), the settings file and the saved state, and runs every
// load, synchronously or on its loading thread, answering the reader's questions about progress
// and missing samples.
//
// Threads: the host's audio thread calls processBlock; the message thread owns the editor, shows
// dialogs and reads and resets outputPeaks; the loading thread runs asynchronous loads with
// processing suspended; hosts call state and program functions, prepareToPlay and reset on
// threads of their choice. Only a load on the loading thread waits for the user's answer to a
// question; any other load may be running on a thread the message thread waits for, and leaves
// its question for the editor to ask once it is done.

#include "CDialogs.h"
#include "CEditorDelegate.h"
#include "CVRNSetup.h"
#include "HostNoteQueue.h"
#include "LoadGate.h"
#include "LoadLog.h"
#include "MessageThread.h"
#include "OutputPeaks.h"
#include "PendingQuestion.h"
#include "PluginConfig.h"
#include "SettingsFile.h"

#include "engine/MInstrument.h"
#include "face/CLookAndFeel.h"
#include "resources/DefaultLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CVRN : public juce::AudioProcessor, public juce::ListBoxModel, public VRQDelegate, public juce::Thread
{
public:
    // The plug-in as a host makes it: library beside its own file, the user's settings file, the
    // desktop's dialogs.
    CVRN();
    explicit CVRN(CVRNSetup setup);
    ~CVRN() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // juce::ListBoxModel: the instrument library.
    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height,
                          bool rowIsSelected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;

    // VRQDelegate (loading thread, or the thread of a synchronous load; activeGroupsChanged and
    // settingsChanged on any thread, the audio thread included: they only raise a flag).
    bool loadProgress(float fraction, const std::string& groupName, const std::string& samplePath) override;
    void activeGroupsChanged() override;
    void locateMissingSample(const std::string& missingPath, char* newPath) override;
    void settingsChanged() override;
    void sampleLeftOut(const std::string& samplePath) override;

    // juce::Thread: performs one asynchronous load.
    void run() override;

    // The one entry for loading an instrument: a library index, or a full path. A synchronous
    // request returns when the instrument has been read and any pending state applied.
    void requestInstrumentLoad(int index, const juce::String& path, bool force, bool synchronous);

    // The file to use for a sample that could not be opened: found below its expected folder,
    // below the remembered folder, or below a folder the user picks; empty when none is found.
    // Called on the thread of the load; only the loading thread asks the user.
    juce::String relocateSample(const juce::String& missingPath);

    // Lays the pending saved state over the instrument and discards it. Called with loads held off.
    void applyPendingState();

    // The editor, for as long as it exists (message thread).
    void attachEditor(CEditorDelegate& editor);
    void detachEditor(CEditorDelegate& editor);

    // The instrument requested last and its library index (-1 or out of range when it is not a
    // library file). Any thread.
    juce::String getCurrentInstrumentPath() const;
    int getCurrentInstrumentIndex() const;

    // Whether the engine changed its active groups, or applied its settings, since the last call;
    // the editor asks on its timer, since the change may be announced on the audio thread. Any
    // thread.
    bool takeActiveGroupsChange() { return takeInstrumentChange(activeGroupsChangeBit); }
    bool takeSettingsChange() { return takeInstrumentChange(settingsChangeBit); }

    // Keeps loads from replacing the instrument while the message thread reads or changes it.
    // False when a load is running: the caller then leaves the instrument alone, and the load's
    // end lets the editor catch up. Every successful call is paired with releaseInstrument.
    bool tryHoldInstrument() { return gate.tryEnter(); }
    void releaseInstrument() { exitGate(); }

    // Counts the loads that replaced the instrument's groups: a group index taken before a change
    // of this number may name another group since. Any thread.
    uint64_t getInstrumentGeneration() const { return instrumentGeneration.load(); }

    // The instrument's active groups, in the order they were activated, read under the engine's
    // own short lock (the audio thread's wait is a copy of a few pointers). Message thread, with
    // the instrument held.
    std::vector<MGroup*> copyActiveGroups();

    // The user's dialogs, for the editor. Message thread.
    CDialogs& getDialogs() { return *dialogs; }

    // The samples of the last load that could not be found and were left out.
    juce::StringArray getMissingSamples() const;
    // What the import of the last load noted, when it was an SFZ file, and why it was refused,
    // where that is known (both empty for instrument files). Any thread.
    juce::StringArray getLoadNotes() const;
    juce::String getLoadRefusal() const;

    // The loads' log, beside the settings file.
    const LoadLog& getLoadLog() const { return loadLog; }

    MInstrument instrument{resources::defaultLayoutXml};

    // Filled once by the constructor, then never changed: any thread may read them.
    juce::Array<juce::File> libraryFiles;
    juce::StringArray libraryNames;

    std::atomic<bool> loadInProgress{false};
    std::atomic<bool> lastLoadSucceeded{true};
    std::unique_ptr<SettingsFile> settings;
    juce::String vendorName;
    juce::String pluginName;
    juce::String instrumentsFolder;

    // Raised by the audio thread, read and reset by the editor's meter timer; a peak that arrives
    // between a read and its reset is lost.
    OutputPeaks outputPeaks{};

    // Host notes for the editor to show, while it listens.
    HostNoteQueue hostNotes;

    // The plug-in's look, the process's default for as long as this processor lives.
    CLookAndFeel lookAndFeel;

private:
    // What the loading thread is doing; a request decides by it whether to start the thread.
    enum class LoaderPhase
    {
        idle,      // never started
        starting,  // started, has not taken its path yet: it will read the newest request
        reading,   // a new request is only recorded
        finishing, // past its read, ending or ended: a new request starts it again
    };

    enum class Acceptance
    {
        refused,          // same instrument without force, or nothing to load
        applyPendingOnly, // forced with no path
        accepted,
    };

    // Lets the editor catch up on the message thread after loads accepted or finished elsewhere.
    class EditorCatchUp : public juce::AsyncUpdater
    {
    public:
        explicit EditorCatchUp(CVRN& processorToNotify) : owner(processorToNotify) {}
        void handleAsyncUpdate() override { owner.catchUpEditor(); }

    private:
        CVRN& owner;
    };

    // Lets the message thread run code of this processor's, but not once it has begun to go:
    // held by that code while it runs, and by the destructor while it marks the end.
    struct Lifetime
    {
        std::mutex lock;
        bool alive = true;
    };

    // Settings waiting for a read to end, to be laid over what it read.
    struct PendingSettings
    {
        juce::MemoryBlock remainder; // the saved state after its name
        // The whole block as a host gave it, for a restore: handed back unchanged if the restore
        // fails (empty for settings of the processor's own).
        juce::MemoryBlock hostBlock;
    };

    // What the last load left out, until the user has been told.
    struct LoadReport
    {
        uint64_t serial = 0;
        juce::String instrumentName;
        juce::StringArray leftOut;
    };

    // A question a load could not ask (it ran on another thread than the loading thread), asked
    // once an editor is open and no newer load was asked for.
    struct DeferredQuestion
    {
        juce::String fileName;
        juce::String searchPath;
        uint64_t serial = 0; // of the request whose read left the sample out
    };

    static BusesProperties makeBusesProperties();
    // The settings file a setup names, or the user's.
    static juce::File settingsFileFor(const juce::File& given);
    void openSettings(const juce::File& file);

    // Leaves the gate, and applies a sample rate the host gave while it was held.
    void exitGate();
    void applyWaitingSampleRate();

    void requestLoad(int index, juce::String path, bool force, bool synchronous,
                     std::unique_ptr<PendingSettings> state);
    Acceptance accept(int index, const juce::String& path, bool force);
    void startLoader();
    // Reads the request taken last, and whatever was asked for since, until the newest is read;
    // then ends the loader's phase when it is the loading thread. Holding the gate.
    void loadHoldingGate(juce::String path);
    void applyPendingStateNow();
    bool readIsSuperseded() const;
    bool onLoadingThread() const;
    bool loaderShouldGiveUp() const;
    bool searchShouldStop() const;
    std::optional<juce::File> askForSampleFolder(const juce::String& fileName,
                                                 const juce::String& searchPath);
    void rememberMissingFolder(const juce::File& folder);
    void askDeferredQuestion();
    void reloadKeepingSettings(uint64_t serial);
    void setPendingState(std::unique_ptr<PendingSettings> state);
    // Lays the settings waiting for this read over it, and keeps a host's block that could not be
    // restored.
    void applyPendingStateOf(uint64_t serial, bool readSucceeded, const juce::String& path);
    juce::String fileNameToSave() const;
    // The path inside the library of a file in it; empty for a file elsewhere.
    juce::String pathInsideLibrary(const juce::String& path) const;
    // The file a saved state names, found inside the library folder; nothing when it names none.
    std::optional<juce::String> savedInstrumentPath(const juce::String& fileName, const uint8_t* remainder,
                                                    size_t size) const;
    // Reads the instrument at path into the instrument, with processing suspended while it changes:
    // an instrument file, or an SFZ file (whose import notes come back in notes; why it was
    // refused, where it was, in refusal).
    bool readInstrument(const juce::String& path, juce::StringArray& notes, juce::String& refusal);
    void tellUserOfLoad(const LoadReport& report, bool failed, const juce::String& path,
                        const juce::StringArray& notes, const juce::String& refusal);

    void tellEditorLoadAccepted();
    void tellEditorLoadFinished();
    void catchUpEditor();
    void finishLoadOnMessageThread();
    void tellEditorOfLeftOutSamples();

    std::unique_ptr<CDialogs> dialogs;
    LoadLog loadLog;
    const std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();
    std::atomic<bool> constructing{true};
    std::atomic<bool> destroying{false};

    // The host's sample rate, waiting to be applied where no load runs; and a reset, waiting for
    // the audio thread's next block. Written on the host's threads.
    std::atomic<double> hostSampleRate{0.0};
    std::atomic<bool> sampleRateWaiting{false};
    std::atomic<bool> voiceReleaseWanted{false};

    // Guards the request fields below.
    juce::CriticalSection requestLock;
    juce::String currentInstrumentPath;
    int currentInstrumentIndex = -1;
    std::unique_ptr<PendingSettings> pendingState;
    uint64_t pendingStateSerial = 0; // the request it belongs to
    // A host's block whose instrument could not be loaded, handed back by getStateInformation
    // until another instrument is asked for; its settings go over its instrument when that loads.
    std::optional<juce::MemoryBlock> unrestoredState;
    juce::String unrestoredPath;
    LoaderPhase loaderPhase = LoaderPhase::idle;
    // Accepted requests; the newest of them that a read has taken its path from (the loading
    // thread reads nothing when a synchronous load has already served its request); and the one
    // whose instrument the content is, read and with its settings laid over it.
    uint64_t requestSerial = 0;
    uint64_t readSerial = 0;
    uint64_t contentSerial = 0;
    bool readingContent = false; // a read, or the settings after it, under way
    juce::StringArray missingSamples;
    juce::StringArray loadNotes;
    juce::String loadRefusal;
    std::optional<DeferredQuestion> deferredQuestion;
    LoadReport lastReport;
    uint64_t toldReport = 0; // the report an editor has shown (message thread)
    // Mirrors of requestSerial and of the serial being read, for tests that may not take the lock.
    std::atomic<uint64_t> latestRequest{0};
    std::atomic<uint64_t> requestBeingRead{0};
    std::atomic<uint64_t> instrumentGeneration{0};

    LoadGate gate;
    PendingQuestion loaderQuestion;
    // The deferred question on the screen (message thread).
    std::unique_ptr<CQuestion> deferredQuestionDialog;

    std::mutex editorLock; // held while the loading thread reports progress to the editor
    std::atomic<CEditorDelegate*> editor{nullptr};
    std::atomic<bool> overlayWanted{false};
    std::atomic<bool> finishWanted{false};
    EditorCatchUp editorCatchUp{*this};

    static constexpr uint32_t activeGroupsChangeBit = 1;
    static constexpr uint32_t settingsChangeBit = 2;
    bool takeInstrumentChange(uint32_t bit) { return (instrumentChanges.fetch_and(~bit) & bit) != 0; }
    // Changes of the instrument the editor has not asked about yet, as the bits above.
    std::atomic<uint32_t> instrumentChanges{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVRN)
};
