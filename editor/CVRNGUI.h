#pragma once

// The plug-in window: the instrument's player face, or a note that the library holds no
// instrument. It covers itself with the busy overlay while the processor loads, rebuilds the face
// after every load, opens instruments from the instrument list, the group list, file choosers
// and files dropped on it, turns every move of a face control into a change of the instrument (or a command),
// shows the instrument's values on the controls and, in a bubble, the value of the control being
// touched, plays the on-screen keyboard and note buttons
// into the engine, shows host notes on the keyboard and note buttons, and feeds the meters.
//
// Threads: message thread only, except setLoadingProgress (loading thread: it only stores the
// value) and handleNoteOn and handleNoteOff, which do nothing on any other thread. Changes the
// audio thread makes to the instrument reach the editor through flags and a queue of host notes
// in the processor, which the editor's timer looks at.
//
// Layout of the code: CVRNGUI.cpp (window, overlay, face, timer, meters, information box),
// CVRNGUILists.cpp (instrument and group lists, file choosers, dropped files), CVRNGUITargets.cpp
// (what controls do), CVRNGUIValues.cpp (showing values), CVRNGUINotes.cpp (notes and note
// buttons).

#include "LayoutMessageQueue.h"
#include "MissingSamplesNotice.h"

#include "face/CLoadingComponent.h"
#include "face/CPlayerGUI.h"
#include "face/CPlayerGUIListener.h"
#include "plugin/CEditorDelegate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class CVRN;
class MGroup;

class CVRNGUI : public juce::AudioProcessorEditor,
                public CPlayerGUIListener,
                public juce::AsyncUpdater,
                public juce::MessageListener,
                public CEditorDelegate,
                public juce::FileDragAndDropTarget,
                private juce::Timer
{
public:
    explicit CVRNGUI(CVRN& owner);
    ~CVRNGUI() override;

    // Window.
    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    // Clicks on the face's labels: the instrument list (target 1), the group list (target 2), the
    // "Open Instrument" chooser (a double click on target 1).
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    juce::MouseListener& labelMouseListener() override { return *this; }

    // CEditorDelegate: what the processor tells the editor about loads.
    void showLoadingOverlay() override;
    void setLoadingProgress(float fraction) override;
    void hideLoadingOverlay() override;
    void rebuildPlayerFace() override;
    void showMissingSamples(const juce::String& instrumentName, const juce::StringArray& samples) override;

    // Commands.
    void showInfoDialog();
    void showInstrumentMenu();
    void showGroupMenu();
    // Makes the group at index the only active group and the current one; nothing when there is
    // no such group, or when the index was taken from a list of groups that a load has replaced
    // since (the processor's instrument generation at the time it was listed).
    void selectGroup(int index, std::optional<uint64_t> listedInGeneration = std::nullopt);
    // The "Open Instrument" chooser: starts in the folder remembered under "load instrument".
    void openInstrumentFromChooser();
    // The "Load Instrument" chooser: starts in the plug-in's folder, remembers nothing.
    void loadInstrumentFromChooser();

    // Files dropped on the window: one instrument file opens as from the "Open Instrument"
    // chooser; anything else is refused with a message.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // What the face's controls do (control targets).
    void sliderValueChanged(juce::Slider* slider) override;
    void faderValueChanged(RFader* fader, bool notDragging) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;
    // The groups a group mask selects, in group order; the current group when it selects none.
    std::vector<MGroup*> getTargetGroups(const juce::String& mask) const;
    // A knob's or fader's value v (0 to 1) given to the setting of its target.
    void applyControlValue(const std::vector<MGroup*>& groups, int target, double v);

    // Showing the instrument's values on the face, without notifications.
    void refreshKnobsAndFaders();
    void refreshCombos();
    void refreshButtons();
    void refreshNameLabels();
    void refreshGroupLabels();
    // The knob position (0 to 1) that shows the setting of target; 0 for a group setting without
    // a group and for other targets.
    double getTargetValue(const MGroup* group, int target) const;
    // The first group the mask selects, else the current group (may be null).
    MGroup* findTargetGroup(const juce::String& mask) const;
    // What a knob, fader or combo box shows in the face's value bubble: the value it stands at,
    // in the unit a musician reads; empty for a control that sets nothing.
    juce::String valueTextFor(const juce::Component& control) override;
    // Refreshes every control, when a face exists.
    void handleAsyncUpdate() override;

    // Notes.
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber,
                      float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber,
                       float velocity) override;
    // Shows a note-on or note-off on every note button of its note, soon, on the message thread.
    void postNoteButtonMessage(const juce::MidiMessage& message);
    void handleMessage(const juce::Message& message) override;

    // Every 50 ms once the face is built: meters, host notes, changes the audio thread made.
    void timerCallback() override;

    CPlayerGUI* getPlayerFace() const { return playerFace.get(); }
    juce::Label* getEmptyLibraryLabel() const { return emptyLibraryLabel.get(); }
    CLoadingComponent& getLoadingOverlay() { return loadingOverlay; }
    MissingSamplesNotice& getMissingSamplesNotice() { return missingSamplesNotice; }

private:
    // Copies the load's progress into the overlay on the message thread while the overlay shows.
    class ProgressRelay : public juce::Timer
    {
    public:
        explicit ProgressRelay(CVRNGUI& editorToUpdate) : owner(editorToUpdate) {}
        void timerCallback() override;

    private:
        CVRNGUI& owner;
    };

    void refreshFace();
    // Knobs and faders of the settings the engine changes by itself (controllers), and only
    // those.
    void refreshSettingKnobsAndFaders();
    void showKnobAndFaderValues(bool everyTarget);
    // Knobs and faders of controller targets follow the controllers' values, but never while the
    // user holds one.
    void refreshControllerKnobs();
    // The labels that open the instrument and group lists say so: a pointing hand and a mark.
    void markMenuLabels();
    void showLayoutMessages();
    void placeMissingSamplesNotice();
    void updateMeters();
    void showHostNotes();
    void updateHostNoteListening();
    void showNoteOnButtons(const juce::MidiMessage& message);
    void playNoteButton(juce::Button& button, int note, bool down);

    void applyComboValue(const std::vector<MGroup*>& groups, int target, int position);
    void runButtonCommand(juce::Button& button, int target);
    void openButtonLink(const juce::String& text);
    std::vector<MGroup*> targetGroupsOf(const juce::Component& control) const;

    // Asks for a load for this editor, which may have gone while a modal dialog was open.
    static void requestLoad(juce::Component::SafePointer<CVRNGUI> self, CVRN& owner, int index,
                            const juce::String& path);
    // Loads an instrument file the user picked and remembers its folder for the next chooser.
    static void openInstrumentFile(juce::Component::SafePointer<CVRNGUI> self, CVRN& owner,
                                   const juce::File& file);
    void tellHostStateChanged();
    juce::File pluginFolder() const;

    CVRN& processor;
    LayoutMessageQueue layoutMessages;
    std::unique_ptr<juce::Label> emptyLibraryLabel;
    std::unique_ptr<CPlayerGUI> playerFace;
    CLoadingComponent loadingOverlay;
    MissingSamplesNotice missingSamplesNotice;
    std::atomic<float> loadingProgress{-1.0f}; // written by the loading thread
    ProgressRelay progressRelay{*this};

    // The face is out of date, or its controls are: a rebuild or refresh found a load running
    // and waits for the timer to try again.
    bool faceRebuildWanted = false;
    bool faceRefreshWanted = false;
    bool settingsRefreshWanted = false;
    // Set while host notes are given to the face's keyboard state, whose listener (this editor)
    // must not play them again.
    bool showingHostNotes = false;
    // A load this editor asked for has not finished: the host is told of the new state when it has.
    bool loadRequestedHere = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CVRNGUI)
};
