// The face showing the instrument's values: knob positions (the inverse of the control targets'
// scalings), combo items, button states and labels, all set without notifications; and the face
// following changes the audio thread makes.

#include "EditorHarness.h"

#include "engine/MGroup.h"

namespace
{
class ValueTest : public EditorTest
{
protected:
    void SetUp() override
    {
        writeInstrument("Three.vrq", "Three", 3);
        makeProcessor();
        openEditor();
        // Group index 1 is made current only after the editor opens, so every case that resolves
        // to "the current group" reads the second of the three groups.
        processor->instrument.currentGroup = &group(1);
    }

    // Deactivates each group in the list copyActiveGroups returns, then activates the given
    // indices in order; an empty list leaves no group active.
    void setActive(std::initializer_list<int> indices)
    {
        for (MGroup* g : processor->copyActiveGroups())
            processor->instrument.deactivateGroup(g);
        for (const int i : indices)
            processor->instrument.activateGroup(&group(i));
    }
};

// Counts every change a control reports to listeners other than the editor.
struct ChangeCounter : juce::Slider::Listener,
                       juce::ComboBox::Listener,
                       juce::Button::Listener,
                       juce::Label::Listener
{
    // Every slider, combo box, button and label reports into the same total, so a single zero
    // proves no control of any kind told its listeners.
    void sliderValueChanged(juce::Slider*) override { ++changes; }
    void comboBoxChanged(juce::ComboBox*) override { ++changes; }
    void buttonClicked(juce::Button*) override { ++changes; }
    // Press and hover states of a button are not value changes and are left out of the count.
    void buttonStateChanged(juce::Button*) override {}
    void labelTextChanged(juce::Label*) override { ++changes; }
    int changes = 0;
};
} // namespace

// Round trip: applying a position to a target and reading it back from the settings must give the
// same position. Tolerances follow the stored steps; for example target 7 spans 60 dB in whole
// decibels (see -45 dB at 0.25 below), so a position can move by up to one step, 1/60 of the knob.
TEST_F(ValueTest, EveryKnobTargetShowsWhereTheKnobThatSetTheValueStands)
{
    // Targets below 100 are the instrument's; the 100s are group targets, applied to and read from
    // group(1).
    for (const int target : {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 103, 104, 105, 106})
        for (const double v : {0.0, 0.25, 0.5, 0.8, 1.0})
        {
            editor->applyControlValue({&group(1)}, target, v);
            // Targets 7 and 8 keep whole decibels; the LFO rate knob adds 0.001 before scaling.
            const double tolerance = target == 7   ? 1.0 / 60.0
                                     : target == 8 ? 1.0 / 30.0
                                     : target == 4 ? 0.0011
                                                   : 1e-4;
            EXPECT_NEAR(editor->getTargetValue(&group(1), target), v, tolerance) << "target " << target;
        }
}

// Settings are written straight into the records, with no knob having set them, and the knob
// position is derived from them. Worked numbers: instrument volume spans -30 to +6 dB, so 0 dB is
// (0 + 30) / 36 = 0.8333; attack offset spans -5000 to +5000, so 2500 is 7500 / 10000 = 0.75;
// sustain offset spans -15 to +15 dB, so -15 is 0.
TEST_F(ValueTest, KnobValuesOfSettingsAsTheInstrumentHoldsThem)
{
    struct Case
    {
        std::function<void(MInstrument&)> set;
        int target;
        // A group of -1 passes nullptr, so a group target with no group reads 0.
        int group; // -1: none
        double expected;
    };
    const std::vector<Case> cases{
        {[](MInstrument& i) { i.record.volume = -30.0f; }, 2, -1, 0.0},
        {[](MInstrument& i) { i.record.volume = 0.0f; }, 2, -1, 0.8333},
        {[](MInstrument& i) { i.record.volume = 6.0f; }, 2, -1, 1.0},
        {[](MInstrument& i) { i.record.velocityFloor = -45; }, 7, -1, 0.25},
        {[](MInstrument& i) { i.record.lfoRate = 10.0f; }, 4, -1, 0.5},
        {[](MInstrument& i) { i.setPitchBendAmount(-1.0f); }, 9, -1, 0.0},
        {[](MInstrument& i) { i.groups[2]->record.attackOffset = 2500.0f; }, 101, 2, 0.75},
        {[](MInstrument& i) { i.groups[0]->record.sustainOffset = -15.0f; }, 103, 0, 0.0},
        {[](MInstrument& i) { i.groups[0]->record.releaseTriggerFade = 250.0f; }, 105, 0, 0.25},
        {[](MInstrument&) {}, 101, -1, 0.0},
        {[](MInstrument&) {}, 11, 0, 0.0},
        // Controllers that set a stored setting stand where that setting is.
        {[](MInstrument& i) { i.record.volume = -6.0f; }, 207, 0, 114.0 / 127.0},
        {[](MInstrument& i) { i.record.pan = -0.5f; }, 210, 0, 32.0 / 127.0},
        {[](MInstrument& i) { i.record.pan = 1.0f; }, 208, 0, 1.0},
        {[](MInstrument& i) { i.record.reverbLevel = 0.5f; }, 291, 0, 64.0 / 127.0},
        {[](MInstrument& i) { i.record.glideTime = 250.0f; }, 205, 0, 32.0 / 127.0},
        {[](MInstrument&) {}, 274, 0, 0.0},
    };
    // The cases share one instrument and nothing is reset between them; each case sets only the
    // setting it then reads.
    for (const Case& c : cases)
    {
        c.set(processor->instrument);
        const MGroup* g = c.group < 0 ? nullptr : &group(c.group);
        EXPECT_NEAR(editor->getTargetValue(g, c.target), c.expected, 1e-4) << "target " << c.target;
    }
}

// Attribute 2 gives the target and 9 the group mask. A mask's lowest set bit that names an
// existing group picks that group, and a mask naming no group falls back to the current group.
// Groups 0, 1 and 2 are given attack offsets of -5000, 0 and +5000, so the knob reads 0, 0.5 or
// 1.0 and shows which group was picked.
TEST_F(ValueTest, KnobsAndFadersShowTheSettingOfTheFirstGroupTheirMaskNames)
{
    group(0).record.attackOffset = -5000.0f;
    group(1).record.attackOffset = 0.0f;
    group(2).record.attackOffset = 5000.0f;
    processor->instrument.record.volume = 0.0f;
    CPlayerGUI& shown = showLayout(R"(<knob 2="101" 9="4"/><knob 2="101" 9="8"/><knob 2="101" 9="6"/>)"
                                   R"(<fader 1="7" 2="2"/><knob 2="207"/>)");
    EXPECT_DOUBLE_EQ(shown.knobs[0]->getValue(), 1.0) << "mask 4: the third group";
    EXPECT_DOUBLE_EQ(shown.knobs[1]->getValue(), 0.5) << "mask 8 on three groups: the current group";
    EXPECT_DOUBLE_EQ(shown.knobs[2]->getValue(), 0.5) << "mask 6: the second group comes first";
    EXPECT_NEAR(shown.faders[0]->getValue(), 0.8333f, 1e-4f);
    EXPECT_DOUBLE_EQ(shown.knobs[3]->getValue(), 1.0) << "controller 7 stands where the volume of 0 dB is";
}

// A combo selects the item whose index equals the stored value: voice mode 2 is "Legato", and
// output 3 is the item "4" because item texts count from one.
TEST_F(ValueTest, ComboBoxesSelectTheItemOfTheirSetting)
{
    MInstrument& instrument = processor->instrument;
    instrument.record.voiceMode = 2;
    instrument.record.interpolation = 7;
    group(1).record.output = 3;
    group(0).record.selection = 2;
    CPlayerGUI& shown = showLayout(R"(<Combo 2="3"/><Combo 2="1"/><Combo 2="102"/><Combo 2="101" 9="1"/>)"
                                   R"(<Combo 2="100" 9="8"/>)");
    EXPECT_EQ(shown.combos[0]->getSelectedItemIndex(), 2);
    EXPECT_EQ(shown.combos[0]->getText(), "Legato");
    EXPECT_EQ(shown.combos[1]->getSelectedItemIndex(), -1) << "a value outside the items selects nothing";
    EXPECT_EQ(shown.combos[2]->getText(), "4");
    EXPECT_EQ(shown.combos[3]->getText(), "Random Robin");
    EXPECT_EQ(shown.combos[4]->getText(), "Always") << "the current group's activation";

    // With no current group, mask 8 resolves to no group and refreshCombos leaves the box's
    // selection untouched.
    instrument.currentGroup = nullptr;
    shown.combos[4]->setSelectedItemIndex(3, juce::dontSendNotification);
    editor->refreshCombos();
    EXPECT_EQ(shown.combos[4]->getSelectedItemIndex(), 3) << "no group: the box stays as it is";
}

// Traced from the expectations: target 100 shows release trigger, 101 shows disabled and 102 shows
// whether the group is active. Only group 1 is active, so the unmasked 102 button (current group
// 1) is on and the mask-1 one (group 0) is off; a note button (target 10) shows off.
TEST_F(ValueTest, GroupButtonsShowTheirSwitches)
{
    group(0).record.releaseTrigger = 1;
    group(2).record.disabled = 1;
    setActive({1});
    CPlayerGUI& shown = showLayout(R"(<Button 2="100" 9="1"/><Button 2="100" 9="2"/><Button 2="101" 9="4"/>)"
                                   R"(<Button 2="102"/><Button 2="102" 9="1"/><Button 2="10"/>)");
    const std::vector<bool> expected{true, false, true, true, false, false};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown.buttons[static_cast<int>(i)]->getToggleState(), expected[i]) << "button " << i;
}

// Target 1 shows the instrument name, 2 the current group's name and 3 each active group's name
// followed by one space; a label with no target keeps the text of attribute 8.
TEST_F(ValueTest, LabelsShowTheInstrumentNameTheCurrentGroupAndTheActiveGroups)
{
    setActive({0, 2});
    CPlayerGUI& shown = showLayout(R"(<Label 2="1"/><Label 2="2"/><Label 2="3"/><Label 8="static"/>)");
    EXPECT_EQ(shown.labels[0]->getText(), "Three");
    EXPECT_EQ(shown.labels[1]->getText(), "Group 2");
    EXPECT_EQ(shown.labels[2]->getText(), "Group 1 Group 3 ");
    EXPECT_EQ(shown.labels[3]->getText(), "static");

    setActive({});
    editor->refreshGroupLabels();
    EXPECT_EQ(shown.labels[2]->getText(), "");
}

// Showing a group label with no current group makes the first group current. With no groups at
// all, refreshGroupLabels leaves the label's text as it was.
TEST_F(ValueTest, AGroupLabelMakesTheFirstGroupCurrentWhenThereIsNone)
{
    processor->instrument.currentGroup = nullptr;
    CPlayerGUI& shown = showLayout(R"(<Label 2="2" 8="before"/>)");
    EXPECT_EQ(processor->instrument.currentGroup, &group(0));
    EXPECT_EQ(shown.labels[0]->getText(), "Group 1");

    processor->instrument.deleteGroups();
    shown.labels[0]->setText("kept", juce::dontSendNotification);
    editor->refreshGroupLabels();
    EXPECT_EQ(shown.labels[0]->getText(), "kept") << "no groups: the label keeps its text";
}

// A full refresh sets every control from the settings without notifications: no listener hears a
// change, neither record changes by a single byte and nothing is posted to the engine.
TEST_F(ValueTest, RefreshingTheFaceTellsNoControlsListeners)
{
    CPlayerGUI& shown =
        showLayout(R"(<knob 2="2"/><knob 2="101"/><Combo 2="3"/><Button 2="102" 3="1"/><Label 2="1"/>)"
                   R"(<Label 2="3"/><fader 1="1" 2="100"/>)");
    processor->instrument.record.volume = -20.0f;
    processor->instrument.record.voiceMode = 1;
    group(1).record.attackOffset = 1000.0f;
    group(1).record.volume = -3.0f;
    setActive({0});
    // Clears whatever the set-up above posted, so the final emptiness check covers only the
    // refresh.
    takePostedEvents();

    ChangeCounter counter;
    for (auto* knob : shown.knobs)
        knob->addListener(&counter);
    for (auto* box : shown.combos)
        box->addListener(&counter);
    for (auto* button : shown.buttons)
        button->addListener(&counter);
    for (auto* label : shown.labels)
        label->addListener(&counter);
    // Byte copies are taken after the listeners are added and before the refresh, so the memcmp
    // checks below see only what the refresh itself wrote.
    const InstrumentRecord record = processor->instrument.record;
    const GroupRecord groupRecord = group(1).record;

    editor->handleAsyncUpdate();
    pump();
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(std::memcmp(&record, &processor->instrument.record, sizeof record), 0);
    EXPECT_EQ(std::memcmp(&groupRecord, &group(1).record, sizeof groupRecord), 0);
    EXPECT_TRUE(takePostedEvents().empty());
    // Volume -20 dB on the -30 to +6 dB range gives (-20 + 30) / 36 = 0.2778, written here as an
    // offset from the top.
    EXPECT_NEAR(shown.knobs[0]->getValue(), (-20.0 - 6.0) / 36.0 + 1.0, 1e-6);
    EXPECT_EQ(shown.combos[0]->getText(), "Mono");
    EXPECT_EQ(shown.labels[1]->getText(), "Group 1 ");

    // The counter is a local of this test while the controls belong to the editor, so each
    // listener is removed before the counter goes out of scope.
    for (auto* knob : shown.knobs)
        knob->removeListener(&counter);
    for (auto* box : shown.combos)
        box->removeListener(&counter);
    for (auto* button : shown.buttons)
        button->removeListener(&counter);
    for (auto* label : shown.labels)
        label->removeListener(&counter);
}

// Controller 7 at 127 sets the volume to 0 dB, which moves the volume knob (0.8333) and the
// controller-7 knob (1.0); controller 74 has no stored setting and only moves its own knob to
// 40/127.
TEST_F(ValueTest, ControllersFromTheHostMoveTheirSettingsKnobsAndTheirOwnKnobs)
{
    CPlayerGUI& shown = showLayout(R"(<knob 2="2"/><knob 2="207"/><knob 2="274"/>)");
    // The controller-7 knob is moved silently away from 1.0, so the expectation below can hold
    // only if the tick moved it back.
    shown.knobs[1]->setValue(0.6, juce::dontSendNotification);
    processor->takeSettingsChange();

    // One block of 32 channels and 64 samples; the two controllers land at sample offsets 0 and 1.
    juce::AudioBuffer<float> buffer(32, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 127), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, 40), 1);
    processor->processBlock(buffer, midi);
    EXPECT_NEAR(processor->instrument.record.volume, 0.0f, 1e-6f);

    // The face takes up what the audio thread changed only when the editor's timer ticks.
    editor->timerCallback();
    EXPECT_NEAR(shown.knobs[0]->getValue(), 0.8333, 1e-4);
    EXPECT_DOUBLE_EQ(shown.knobs[1]->getValue(), 1.0);
    EXPECT_DOUBLE_EQ(shown.knobs[2]->getValue(), 40.0 / 127.0);
}

// Group 2 is switched on by note 30 anywhere on the keyboard. The note-on played in the block
// makes it the only active group, but the label and button keep their old state until the next
// timer tick.
TEST_F(ValueTest, AKeySwitchFromTheHostShowsOnTheFaceAfterTheNextTick)
{
    CPlayerGUI& shown = showLayout(R"(<Label 2="3"/><Button 2="102" 9="4" 3="1"/>)");
    group(2).record.activation = 2; // by note
    group(2).record.activationNote = 30;
    group(2).record.keyLow = 0;
    group(2).record.keyHigh = 127;
    setActive({0});
    editor->timerCallback();
    pump();
    ASSERT_EQ(shown.labels[0]->getText(), "Group 1 ");

    juce::AudioBuffer<float> buffer(32, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 30, static_cast<juce::uint8>(100)), 0);
    processor->processBlock(buffer, midi);
    ASSERT_EQ(processor->copyActiveGroups(), std::vector<MGroup*>{&group(2)}) << "the key switch acted";
    EXPECT_EQ(shown.labels[0]->getText(), "Group 1 ") << "not before the editor looks";

    editor->timerCallback();
    pump();
    EXPECT_EQ(shown.labels[0]->getText(), "Group 3 ");
    EXPECT_TRUE(shown.buttons[0]->getToggleState());
}

namespace
{
// Two library instruments; the first has a group that a key switch (note 30) activates.
class ControllerKnobTest : public EditorTest
{
protected:
    // Alpha is loaded before the editor opens, and group 2's key switch is set after the load so
    // that the load does not replace it.
    void SetUp() override
    {
        writeInstrument("Alpha.vrq", "Alpha", 3);
        writeInstrument("Beta.vrq", "Beta", 1);
        makeProcessor();
        load("Alpha");
        openEditor();
        group(2).record.activation = 2; // by note
        group(2).record.activationNote = 30;
    }

    // Runs one block with the message at sample 0; a message with no raw data is not added to the
    // MIDI buffer.
    void playFromHost(const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer(32, 64);
        juce::MidiBuffer midi;
        if (message.getRawDataSize() > 0)
            midi.addEvent(message, 0);
        processor->processBlock(buffer, midi);
    }
};
} // namespace

// Each case loads Alpha, shows one knob of target 200 + n, sends controller n from the host, then
// applies the event and checks that the knob stands at the controller's value out of 127.
TEST_F(ControllerKnobTest, ControllerKnobsStandWhereTheirControllersAreAfterLoadsGroupPicksAndKeySwitches)
{
    // Before, every load, group pick and key switch put controller knobs at 0, and the first touch
    // of one sent a value near 0: a knob of controller 7 dropped the volume to about -57 dB.
    enum class Event
    {
        none,
        load,
        groupPick,
        keySwitch
    };
    struct Case
    {
        int target;
        int sent; // the controller's value from the host
        Event event;
        int shown; // the controller value the knob then stands at
    };
    const std::vector<Case> cases{
        {201, 100, Event::none, 100},
        {201, 100, Event::groupPick, 100},
        {201, 100, Event::keySwitch, 100},
        {274, 90, Event::keySwitch, 90},
        {274, 90, Event::groupPick, 90},
        {207, 64, Event::groupPick, 64},
        {210, 30, Event::keySwitch, 30},
        {291, 127, Event::groupPick, 127},
        // A load sets most controllers to 0; volume, pan and reverb are those of the new
        // instrument's settings (0 dB, centre, none); expression is kept.
        {201, 100, Event::load, 0},
        {274, 90, Event::load, 0},
        {207, 64, Event::load, 127},
        {210, 30, Event::load, 64},
        {291, 127, Event::load, 0},
        {211, 50, Event::load, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << ", value " << c.sent << ", event "
                                        << static_cast<int>(c.event));
        // Reloading Alpha at the start of each case gives every case the controller state a load
        // leaves.
        load("Alpha");
        const std::string layout = "<knob 2=\"" + std::to_string(c.target) + "\"/>";
        showLayout(layout);
        // The controller number is the target less 200, so target 207 sends controller 7.
        playFromHost(juce::MidiMessage::controllerEvent(1, c.target - 200, c.sent));
        switch (c.event)
        {
        case Event::none:
            break;
        case Event::load:
            load("Beta");
            showLayout(layout);
            playFromHost({}); // the load's controller reset is played with the next block
            break;
        case Event::groupPick:
            // Picks the second group through the editor, as a click on the face would.
            editor->selectGroup(1);
            break;
        case Event::keySwitch:
            playFromHost(juce::MidiMessage::noteOn(1, 30, static_cast<juce::uint8>(100)));
            break;
        }
        // The timer takes up the audio thread's changes and the pump then runs the messages it
        // queued; only after both is the knob read.
        editor->timerCallback();
        pump();
        // face() is read afresh because the load case builds a new face, which would leave any
        // earlier reference stale.
        EXPECT_DOUBLE_EQ(face().knobs[0]->getValue(), c.shown / 127.0);
    }
}

// Volume -6 dB puts the controller-7 knob at 114/127. A nudge of 0.01 gives (114/127 + 0.01) * 127
// = 115.27, so controller 7 is sent at 115 (0xb0 is a controller on channel 1): the move continues
// from the controller's value, not from 0.
TEST_F(ControllerKnobTest, TouchingAControllerKnobMovesOnFromTheControllersValue)
{
    processor->instrument.record.volume = -6.0f;
    processor->instrument.applySettings();
    CPlayerGUI& shown = showLayout(R"(<knob 2="207"/>)");
    juce::Slider& knob = *shown.knobs[0];
    ASSERT_DOUBLE_EQ(knob.getValue(), 114.0 / 127.0);
    // Discards what applySettings and showLayout posted, so only the knob's own event remains.
    takePostedEvents();

    knob.setValue(knob.getValue() + 0.01, juce::sendNotificationSync);
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0xb0, 7, 115}}));
}
