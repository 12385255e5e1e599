// The editor's window: construction and destruction, the busy overlay, the face, the timer, the
// meters and the information box.

#include "CVRNGUI.h"

#include "EditorConfig.h"
#include "InstrumentHold.h"

#include "files/FilesConfig.h"
#include "plugin/CVRN.h"

#include <cmath>

CVRNGUI::CVRNGUI(CVRN& owner) : juce::AudioProcessorEditor(owner), processor(owner)
{
    setSize(editor::defaultWidth, editor::defaultHeight);

    if (processor.libraryFiles.isEmpty())
    {
        emptyLibraryLabel = std::make_unique<juce::Label>(juce::String(), editor::noInstrumentsText);
        emptyLibraryLabel->setJustificationType(juce::Justification::centred);
        emptyLibraryLabel->setBounds(0, 0, editor::defaultWidth, editor::defaultHeight);
        addAndMakeVisible(*emptyLibraryLabel);
    }
    else
    {
        playerFace = std::make_unique<CPlayerGUI>(processor.instrument, this, layoutMessages);
        // The size the face keeps when its first layout cannot be read.
        playerFace->setBounds(getLocalBounds());
        addAndMakeVisible(*playerFace);
    }

    processor.attachEditor(*this);
    if (processor.loadInProgress)
        showLoadingOverlay();
    else
        rebuildPlayerFace();
    // A load that failed while no editor was open is tried again now that one is.
    if (!processor.lastLoadSucceeded)
        processor.requestInstrumentLoad(-1, processor.getCurrentInstrumentPath(), true, false);
}

CVRNGUI::~CVRNGUI()
{
    // The loading thread reports progress only while the processor knows this editor.
    processor.detachEditor(*this);
    processor.hostNotes.setListening(false);
    progressRelay.stopTimer();
    stopTimer();
    cancelPendingUpdate();
    removeAllChildren();
    playerFace.reset();
    emptyLibraryLabel.reset();
}

void CVRNGUI::paint(juce::Graphics& g)
{
    g.fillAll(editor::background);
}

void CVRNGUI::resized()
{
    if (missingSamplesNotice.isVisible())
        placeMissingSamplesNotice();
    if (loadingOverlay.isVisible())
        loadingOverlay.setBounds(getLocalBounds());
}

void CVRNGUI::visibilityChanged()
{
    updateHostNoteListening();
}

// Shown for every load the processor accepts, even one its thread has already read by now: the
// end of that load, still on its way to the message thread, hides it again.
void CVRNGUI::showLoadingOverlay()
{
    if (!loadingOverlay.isVisible() || getIndexOfChildComponent(&loadingOverlay) < 0)
    {
        // A new load: its progress is unknown until the reader reports, and what the last one
        // left out no longer matters.
        loadingProgress.store(-1.0f, std::memory_order_relaxed);
        loadingOverlay.progress = -1.0;
        missingSamplesNotice.setVisible(false);
    }
    addAndMakeVisible(loadingOverlay);
    loadingOverlay.toFront(false);
    loadingOverlay.setBounds(0, 0, getWidth(), getHeight());
    progressRelay.startTimer(editor::progressIntervalMs);
}

void CVRNGUI::setLoadingProgress(float fraction)
{
    loadingProgress.store(fraction, std::memory_order_relaxed);
}

void CVRNGUI::hideLoadingOverlay()
{
    progressRelay.stopTimer();
    loadingOverlay.setVisible(false);
}

void CVRNGUI::showMissingSamples(const juce::String& instrumentName, const juce::StringArray& samples)
{
    missingSamplesNotice.setSamples(instrumentName, samples);
    addAndMakeVisible(missingSamplesNotice);
    placeMissingSamplesNotice();
    if (loadingOverlay.isVisible())
        loadingOverlay.toFront(false);
}

void CVRNGUI::placeMissingSamplesNotice()
{
    missingSamplesNotice.setBounds(0, 0, getWidth(),
                                   juce::jmin(getHeight(), missingSamplesNotice.getWantedHeight()));
    missingSamplesNotice.toFront(false);
}

void CVRNGUI::ProgressRelay::timerCallback()
{
    owner.loadingOverlay.progress = owner.loadingProgress.load(std::memory_order_relaxed);
}

void CVRNGUI::rebuildPlayerFace()
{
    if (playerFace == nullptr)
        return;
    startTimer(editor::timerIntervalMs);
    {
        const InstrumentHold hold(processor);
        faceRebuildWanted = !hold;
        if (!hold)
            return;
        playerFace->loadLayout();
        markMenuLabels();
        setSize(playerFace->getWidth(), playerFace->getHeight());
        refreshFace();
    }
    if (loadingOverlay.isVisible())
        loadingOverlay.setBounds(getLocalBounds());
    updateHostNoteListening();
    if (loadRequestedHere && !processor.loadInProgress)
    {
        loadRequestedHere = false;
        tellHostStateChanged();
    }
    showLayoutMessages();
}

void CVRNGUI::showLayoutMessages()
{
    // Modal boxes come last: the editor may be gone when one returns.
    juce::Component::SafePointer<CVRNGUI> self(this);
    CDialogs& dialogs = processor.getDialogs();
    for (const auto& [title, message] : layoutMessages.take())
    {
        if (self == nullptr || !dialogs.canAsk())
            return;
        dialogs.showMessage(title, message);
    }
}

void CVRNGUI::timerCallback()
{
    updateMeters();
    showHostNotes();
    updateHostNoteListening();

    // Changes announced on the audio thread (controllers, key switches) or by this editor itself.
    const bool groupsChanged = processor.takeActiveGroupsChange();
    const bool settingsChanged = processor.takeSettingsChange();
    if (groupsChanged || faceRefreshWanted)
    {
        triggerAsyncUpdate();
    }
    else if ((settingsChanged || settingsRefreshWanted) && playerFace != nullptr)
    {
        const InstrumentHold hold(processor);
        settingsRefreshWanted = !hold;
        if (hold)
            refreshSettingKnobsAndFaders();
    }

    refreshControllerKnobs();
    if (playerFace != nullptr)
        playerFace->refreshValueBubble();

    if (faceRebuildWanted && !processor.loadInProgress)
        rebuildPlayerFace();
}

void CVRNGUI::updateMeters()
{
    if (playerFace != nullptr)
    {
        for (RLevelMeter* meter : playerFace->meters)
        {
            const int target = meter->getProperties()[editor::targetProperty];
            float level = editor::silentDb;
            if (target >= editor::firstMeterTarget && target <= editor::lastMeterTarget)
            {
                const float peak =
                    processor.outputPeaks[static_cast<size_t>(target - 1)].load(std::memory_order_relaxed);
                if (peak > 0.0f)
                    level = std::max(editor::silentDb, 20.0f * std::log10(peak));
            }
            if (level > meter->getLevelDb())
                meter->pushLevel(level);
        }
    }
    for (auto& peak : processor.outputPeaks)
        peak.store(0.0f, std::memory_order_relaxed);
}

void CVRNGUI::showInfoDialog()
{
    const juce::String vendor = processor.getCurrentInstrumentPath().isNotEmpty()
                                    ? processor.vendorName
                                    : juce::String(editor::noInstrumentLoaded);
    const juce::String engineVersion(files::maxFormatVersion / 100.0, 2);
    const juce::String text = juce::String("\n") + editor::vendorLine + vendor + "\n" +
                              editor::engineVersionLine + engineVersion + "\n" + editor::playerVersionLine +
                              editor::playerVersion;
    processor.getDialogs().showInformation(processor.pluginName, text);
}

void CVRNGUI::tellHostStateChanged()
{
    processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged(true));
}

void CVRNGUI::updateHostNoteListening()
{
    processor.hostNotes.setListening(playerFace != nullptr && isVisible());
}
