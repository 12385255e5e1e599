// What every target id of every kind of control does to the instrument, its groups and the
// engine: knob and fader scalings, group masks, combo items, button commands, note buttons and
// links.

#include "EditorHarness.h"

#include "editor/GroupMask.h"
#include "editor/WebAddress.h"
#include "engine/MGroup.h"
#include "engine/MSample.h"

#include <functional>

namespace
{
// A library instrument of three groups, loaded, with the second group current and an editor on it.
class TargetTest : public EditorTest
{
protected:
    // Group index 1 is made current after the editor opens. takePostedEvents then drops anything
    // posted during setup, so each test compares only the events it causes itself.
    void SetUp() override
    {
        writeInstrument("Three.vrq", "Three", 3);
        makeProcessor();
        openEditor();
        processor->instrument.currentGroup = &group(1);
        takePostedEvents();
    }

    // Pointers to the groups at the given indices, in the given order. These are compared against
    // getTargetGroups and copyActiveGroups.
    std::vector<MGroup*> groupsOf(std::initializer_list<int> indices)
    {
        std::vector<MGroup*> list;
        for (const int i : indices)
            list.push_back(&group(i));
        return list;
    }
};
} // namespace

// Each instrument target maps the knob value v into its field. Volume (2) gives -30, -12 and 6 dB
// at 0, 0.5 and 1. Velocity floor (7) gives -60 at 0 and -30 at 0.5. Pan (3) and pitch bend (9)
// give -1 at 0 and 0.5 at 0.75. LFO rate (4) runs 0.02 to 20.02. Glide (1) gives 250 at 0.25.
// Depth (5) and reverb (6) keep v as it is.
TEST_F(TargetTest, KnobsOfInstrumentSettingsScaleTheirValueIntoTheSetting)
{
    struct Case
    {
        int target;
        double v;
        std::function<double(const MInstrument&)> field;
        double expected;
    };
    const auto volume = [](const MInstrument& i) { return i.record.volume; };
    const auto pan = [](const MInstrument& i) { return i.record.pan; };
    const auto lfoRate = [](const MInstrument& i) { return i.record.lfoRate; };
    const std::vector<Case> cases{
        {2, 0.0, volume, -30.0},
        {2, 0.5, volume, -12.0},
        {2, 1.0, volume, 6.0},
        {7, 0.5, [](const MInstrument& i) { return i.record.velocityFloor; }, -30.0},
        {7, 0.0, [](const MInstrument& i) { return i.record.velocityFloor; }, -60.0},
        {8, 0.25, [](const MInstrument& i) { return i.record.velocityOffset; }, -22.0},
        {8, 1.0, [](const MInstrument& i) { return i.record.velocityOffset; }, 0.0},
        {9, 0.75, [](const MInstrument& i) { return i.pitchBendAmount; }, 0.5},
        {9, 0.0, [](const MInstrument& i) { return i.pitchBendAmount; }, -1.0},
        {3, 0.0, pan, -1.0},
        {3, 0.75, pan, 0.5},
        {4, 0.0, lfoRate, 0.02},
        {4, 1.0, lfoRate, 20.02},
        {5, 0.3, [](const MInstrument& i) { return i.record.lfoDepth; }, 0.3},
        {1, 0.25, [](const MInstrument& i) { return i.record.glideTime; }, 250.0},
        {6, 0.7, [](const MInstrument& i) { return i.record.reverbLevel; }, 0.7},
    };
    for (const Case& c : cases)
    {
        // An empty group list: instrument targets do not depend on groups.
        editor->applyControlValue({}, c.target, c.v);
        EXPECT_NEAR(c.field(processor->instrument), c.expected, 1e-5)
            << "target " << c.target << " at " << c.v;
    }
}

// Volume at 0 is -30 dB, so gainTarget must already be 10^(-30/20), about 0.0316, with no further
// call. Pan at 1 must drop the left gain to 0.
TEST_F(TargetTest, TheVolumeKnobTakesEffectInTheEngineAtOnce)
{
    editor->applyControlValue({}, 2, 0.0);
    EXPECT_NEAR(processor->instrument.gainTarget, std::pow(10.0f, -30.0f / 20.0f), 1e-6);
    editor->applyControlValue({}, 3, 1.0);
    EXPECT_NEAR(processor->instrument.leftGain, 0.0f, 1e-6);
}

// Targets 100 to 106 write to groups 0 and 2 only. Attack (101) spans -5000 to 5000. Sustain (103)
// spans -15 to 15, with 0 at the middle. Group volume (100) uses the same -30 to 6 dB as the
// instrument. Group 1's record is compared byte for byte to show it untouched.
TEST_F(TargetTest, KnobsOfGroupSettingsChangeEveryTargetGroupAndTheirSamples)
{
    struct Case
    {
        int target;
        double v;
        std::function<double(const GroupRecord&)> field;
        double expected;
    };
    const auto attack = [](const GroupRecord& r) { return r.attackOffset; };
    const auto sustain = [](const GroupRecord& r) { return r.sustainOffset; };
    const auto volume = [](const GroupRecord& r) { return r.volume; };
    const std::vector<Case> cases{
        {101, 0.0, attack, -5000.0},
        {101, 1.0, attack, 5000.0},
        {102, 0.25, [](const GroupRecord& r) { return r.decayOffset; }, -2500.0},
        {103, 0.0, sustain, -15.0},
        {103, 0.5, sustain, 0.0},
        {103, 1.0, sustain, 15.0},
        {104, 0.75, [](const GroupRecord& r) { return r.releaseOffset; }, 2500.0},
        {100, 0.0, volume, -30.0},
        {100, 0.5, volume, -12.0},
        {100, 1.0, volume, 6.0},
        {106, 0.0, [](const GroupRecord& r) { return r.pan; }, -1.0},
        {105, 0.5, [](const GroupRecord& r) { return r.releaseTriggerFade; }, 500.0},
    };
    for (const Case& c : cases)
    {
        // Copied afresh each case, so each comparison covers only that case's change.
        const GroupRecord untargeted = group(1).record;
        editor->applyControlValue(groupsOf({0, 2}), c.target, c.v);
        for (const int g : {0, 2})
            EXPECT_NEAR(c.field(group(g).record), c.expected, 1e-3)
                << "target " << c.target << " group " << g;
        EXPECT_EQ(std::memcmp(&untargeted, &group(1).record, sizeof untargeted), 0)
            << "target " << c.target << ": group 1 is not targeted";
    }
}

// Group 0 at -30 dB must give its first sample a derived volumeGain of exactly 0. Group 1 is left
// alone and keeps a positive gain.
TEST_F(TargetTest, AGroupChangeReachesTheDerivedValuesOfItsSamples)
{
    editor->applyControlValue(groupsOf({0}), 100, 0.0);
    EXPECT_EQ(group(0).samples.at(0)->volumeGain, 0.0f) << "a group at -30 dB is silent";
    EXPECT_GT(group(1).samples.at(0)->volumeGain, 0.0f);
}

// Target 200 + n posts controller n on status 0xb0 (control change, channel 1), with value v × 127
// truncated. So 0.5 gives 63, and 327 gives controller 127. Targets 199, 328 and 1000 post
// nothing.
TEST_F(TargetTest, KnobsFromTarget200SendTheControllerAndTargetsAbove327AreIgnored)
{
    struct Case
    {
        int target;
        double v;
        std::vector<PostedEvent> expected;
    };
    const std::vector<Case> cases{
        {207, 1.0, {{0xb0, 7, 127}}},
        {207, 0.5, {{0xb0, 7, 63}}},
        {200, 0.0, {{0xb0, 0, 0}}},
        {327, 1.0, {{0xb0, 127, 127}}},
        {328, 1.0, {}},
        {1000, 0.5, {}},
        {199, 1.0, {}},
    };
    for (const Case& c : cases)
    {
        editor->applyControlValue({}, c.target, c.v);
        EXPECT_EQ(takePostedEvents(), c.expected) << "target " << c.target << " at " << c.v;
    }
}

// The mask is read as a decimal number, and bit i selects group i. 5 (binary 101) gives groups 0
// and 2. 8 sets only bit 3, past the three groups, so the mask falls back to the current group, 1,
// as do "" and 0. Non-digits and the sign are skipped, so "a1b" reads as 1, "-5" as 5, and "1 0"
// as ten.
TEST_F(TargetTest, GroupMasksSelectGroupsByTheirBitsOrElseTheCurrentGroup)
{
    struct Case
    {
        const char* mask;
        std::vector<int> groups;
    };
    const std::vector<Case> cases{
        {"5", {0, 2}},
        {"8", {1}},
        {"", {1}},
        {"0", {1}},
        {"2", {1}},
        {"7", {0, 1, 2}},
        {"a1b", {0}},
        {"-5", {0, 2}},
        {"1 0", {1}}, // ten: bits 1 and 3
        // 2^128 + 4: only the bit of the third group lies among the groups.
        {"340282366920938463463374607431768211460", {2}},
    };
    for (const Case& c : cases)
    {
        std::vector<MGroup*> expected;
        for (const int g : c.groups)
            expected.push_back(&group(g));
        EXPECT_EQ(editor->getTargetGroups(c.mask), expected) << "mask \"" << c.mask << "\"";
    }
}

// With no current group, a mask naming no existing group yields an empty list. currentGroup is
// cleared again after showLayout, so the knob with mask 8 meets no current group and must leave
// every group's attack as it was.
TEST_F(TargetTest, AMaskNamingNoGroupAndNoCurrentGroupChangesNothing)
{
    processor->instrument.currentGroup = nullptr;
    EXPECT_TRUE(editor->getTargetGroups("8").empty());
    CPlayerGUI& shown = showLayout(R"(<knob 2="101" 9="8"/>)");
    processor->instrument.currentGroup = nullptr;
    const GroupRecord before = group(0).record;
    shown.knobs[0]->setValue(0.9, juce::sendNotificationSync);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(group(g).record.attackOffset, before.attackOffset) << g;
}

// groupMaskBits keeps only the bits below the group count, for a string of any length. 10^100000
// is a multiple of 8, so bits 0 to 2 are clear. Appending 5 makes the number odd, which sets bit
// 0. With zero groups, no bit survives.
TEST(GroupMask, AMaskOfAnyLengthKeepsTheBitsOfTheGroupsThatExist)
{
    // Ten to the power of 100,000 is a multiple of 2^3: no bit among three groups.
    const juce::String huge = "1" + juce::String::repeatedString("0", 100000);
    EXPECT_TRUE(groupMaskBits(huge, 3).isZero());
    EXPECT_TRUE(groupMaskBits(huge + "5", 3)[0]);
    // 2^70 + 1 with 71 groups: the lowest and the highest bit.
    const juce::BigInteger bits = groupMaskBits("1180591620717411303425", 71);
    EXPECT_TRUE(bits[0]);
    EXPECT_TRUE(bits[70]);
    EXPECT_EQ(bits.countNumberOfSetBits(), 2);
    EXPECT_TRUE(groupMaskBits("12345", 0).isZero());
}

// The knob with target 101 and mask 1 sets group 0's attack, giving 5000 at 1.0. The knob with
// target 2 sets instrument volume, giving -12 at 0.5. The fader with target 100 and mask 4 sets
// group 2's volume, giving -30 at 0. Its change is reported by calling faderValueChanged directly.
// knobs[2] is the bare knob, since the fader is not counted among the knobs.
TEST_F(TargetTest, AMovedKnobOrFaderChangesTheSettingOfItsTargetAndGroups)
{
    // The fader names an image that does not exist: it has no handle, but works.
    CPlayerGUI& shown =
        showLayout(R"(<knob 2="101" 9="1"/><knob 2="2"/><fader 1="3" 2="100" 9="4"/><knob/>)");
    shown.knobs[0]->setValue(1.0, juce::sendNotificationSync);
    EXPECT_EQ(group(0).record.attackOffset, 5000.0f);
    shown.knobs[1]->setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(processor->instrument.record.volume, -12.0f);
    shown.faders[0]->setValue(0.0f);
    editor->faderValueChanged(shown.faders[0], true);
    EXPECT_EQ(group(2).record.volume, -30.0f);

    const InstrumentRecord before = processor->instrument.record;
    shown.knobs[2]->setValue(0.3, juce::sendNotificationSync);
    EXPECT_EQ(std::memcmp(&before, &processor->instrument.record, sizeof before), 0)
        << "a knob without a target changes nothing";
}

// A combo box writes the zero-based position of its selected item, and -1 when nothing is
// selected. Targets 1 to 6 write instrument fields. Targets 100 to 102 write fields of the current
// group, index 1.
TEST_F(TargetTest, ComboBoxesWriteTheSelectedItemsPosition)
{
    struct Case
    {
        int target;
        int position;
        std::function<int(MInstrument&)> field;
        int expected;
    };
    // Builds a reader for one int field of group g, through a pointer to member, so that group
    // cases fit the same table.
    const auto inGroup = [](int g, int32_t GroupRecord::*field)
    { return [g, field](MInstrument& i) { return i.groups[static_cast<size_t>(g)]->record.*field; }; };
    const std::vector<Case> cases{
        {2, 2, [](MInstrument& i) { return i.record.velocityCurve; }, 2},
        {3, 1, [](MInstrument& i) { return i.record.voiceMode; }, 1},
        {1, 0, [](MInstrument& i) { return i.record.interpolation; }, 0},
        {4, 4, [](MInstrument& i) { return i.record.lfoShape; }, 4},
        {5, 3, [](MInstrument& i) { return i.record.lfoDestination; }, 3},
        {6, 2, [](MInstrument& i) { return i.record.lfoDepthSource; }, 2},
        {100, 5, inGroup(1, &GroupRecord::activation), 5},
        {101, 3, inGroup(1, &GroupRecord::selection), 3},
        {102, 15, inGroup(1, &GroupRecord::output), 15},
        {102, -1, inGroup(1, &GroupRecord::output), -1},
        {3, -1, [](MInstrument& i) { return i.record.voiceMode; }, -1},
    };
    for (const Case& c : cases)
    {
        CPlayerGUI& shown = showLayout("<Combo 2=\"" + std::to_string(c.target) + "\"/>");
        juce::ComboBox& box = *shown.combos[0];
        box.setSelectedItemIndex(c.position, juce::dontSendNotification);
        editor->comboBoxChanged(&box);
        EXPECT_EQ(c.field(processor->instrument), c.expected)
            << "target " << c.target << " item " << c.position;
    }
}

// The toggle state is set without notification, then buttonClicked is called directly, so each
// button acts once per round. Target 100 with mask 5 switches release triggers of groups 0 and 2.
// Target 101 with no mask disables the current group, 1. Target 102 with mask 4 makes group 2
// active or not.
TEST_F(TargetTest, GroupButtonsSwitchReleaseTriggersDisablingAndActivityOfTheirGroups)
{
    CPlayerGUI& shown =
        showLayout(R"(<Button 2="100" 9="5" 3="1"/><Button 2="101" 3="1"/><Button 2="102" 9="4" 3="1"/>)");
    for (const bool on : {true, false})
    {
        for (juce::Button* button : shown.buttons)
        {
            button->setToggleState(on, juce::dontSendNotification);
            editor->buttonClicked(button);
        }
        EXPECT_EQ(group(0).record.releaseTrigger, on ? 1 : 0);
        EXPECT_EQ(group(2).record.releaseTrigger, on ? 1 : 0);
        EXPECT_EQ(group(1).record.releaseTrigger, 0);
        EXPECT_EQ(group(1).record.disabled, on ? 1 : 0);
        const auto active = processor->copyActiveGroups();
        EXPECT_EQ(std::find(active.begin(), active.end(), &group(2)) != active.end(), on);
    }
}

// Target 8 shows information. Target 9 posts controller 120 with value 0, the MIDI all-sound-off
// message. Targets 1 and 2 open the instrument and group lists. Target 11 must open no menu and
// post nothing.
TEST_F(TargetTest, CommandButtons)
{
    CPlayerGUI& shown =
        showLayout(R"(<Button 2="8"/><Button 2="9"/><Button 2="1"/><Button 2="2"/><Button 2="11"/>)");
    editor->buttonClicked(shown.buttons[0]);
    EXPECT_EQ(script->information.size(), 1u) << "information";
    editor->buttonClicked(shown.buttons[1]);
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0xb0, 120, 0}})) << "panic: all sound off";
    editor->buttonClicked(shown.buttons[2]);
    editor->buttonClicked(shown.buttons[3]);
    ASSERT_EQ(script->menus.size(), 2u);
    EXPECT_EQ(linesOf(script->menus[0]).at(0).text, "Instrument List");
    EXPECT_EQ(linesOf(script->menus[1]).at(0).text, "Group List");
    editor->buttonClicked(shown.buttons[4]);
    EXPECT_EQ(script->menus.size(), 2u);
    EXPECT_TRUE(takePostedEvents().empty()) << "an unknown target does nothing";
}

// Target 6 is previous and 7 is next. Starting from group 1, the steps go 2, 2 (the last of
// three), 1, 0, 0. Each step must leave only the new current group active.
TEST_F(TargetTest, NextAndPreviousGroupStopAtEitherEnd)
{
    CPlayerGUI& shown = showLayout(R"(<Button 2="6"/><Button 2="7"/>)");
    juce::Button& previous = *shown.buttons[0];
    juce::Button& next = *shown.buttons[1];
    struct Step
    {
        juce::Button* button;
        int expectedCurrent;
    };
    processor->instrument.currentGroup = &group(1);
    for (const Step step :
         {Step{&next, 2}, Step{&next, 2}, Step{&previous, 1}, Step{&previous, 0}, Step{&previous, 0}})
    {
        editor->buttonClicked(step.button);
        EXPECT_EQ(processor->instrument.currentGroupIndex(), step.expectedCurrent);
        EXPECT_EQ(processor->copyActiveGroups(), groupsOf({step.expectedCurrent}));
    }
}

// Three one-group instruments and an open editor, with no instrument chosen. The first step below,
// next to index 1, shows that the processor starts at index 0.
class LibraryTargetTest : public EditorTest
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            writeInstrument(std::string(name) + ".vrq", name, 1);
        makeProcessor();
        openEditor();
    }
};

TEST_F(LibraryTargetTest, NextAndPreviousInstrumentStopAtEitherEndOfTheLibrary)
{
    // Buttons of their own: every load rebuilds the face and its buttons.
    juce::TextButton previous;
    // Target 4 goes to the previous instrument and target 5 to the next, read from the button's
    // "2" property as a face would set it.
    previous.getProperties().set("2", 4);
    juce::TextButton next;
    next.getProperties().set("2", 5);
    // From index 0 the steps go 1, 2, 2 (the last of three), then 1, 0, 0. Each load must finish
    // before the next click.
    const std::vector<std::pair<juce::Button*, int>> steps{{&next, 1},     {&next, 2},     {&next, 2},
                                                           {&previous, 1}, {&previous, 0}, {&previous, 0}};
    for (const auto& [button, expected] : steps)
    {
        editor->buttonClicked(button);
        ASSERT_TRUE(finishLoads(*processor));
        EXPECT_EQ(processor->getCurrentInstrumentIndex(), expected);
        EXPECT_EQ(processor->getCurrentInstrumentPath(), processor->libraryFiles[expected].getFullPathName());
    }
}

// Target 3 titles its chooser Load Instrument and always starts in the folder that holds the
// library. Unlike Open Instrument, it never writes the "load instrument" setting. A file from
// outside the library gives index -1. The second click has no file answer queued, so nothing
// loads.
TEST_F(LibraryTargetTest, TheLoadInstrumentButtonOpensTheChooserInThePluginsFolderAndRemembersNothing)
{
    const std::string outside = files.writeInstrument("Elsewhere/Delta.vrq", "Delta", {{"a.wav"}});
    script->fileAnswers.push_back(juce::File(outside));
    juce::TextButton load;
    load.getProperties().set("2", 3);
    editor->buttonClicked(&load);
    ASSERT_EQ(script->fileQuestions.size(), 1u);
    EXPECT_EQ(script->fileQuestions[0].title, "Load Instrument");
    EXPECT_EQ(script->fileQuestions[0].start, juce::File(files.libraryFolder()).getParentDirectory());
    EXPECT_EQ(script->fileQuestions[0].patterns, "*.vrq;*.sfz");
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, "Delta");
    EXPECT_EQ(processor->getCurrentInstrumentIndex(), -1);
    EXPECT_FALSE(processor->settings->containsKey("load instrument"));

    editor->buttonClicked(&load);
    EXPECT_EQ(script->fileQuestions.at(1).start, juce::File(files.libraryFolder()).getParentDirectory());
    EXPECT_FALSE(processor->loadInProgress) << "a cancelled chooser loads nothing";
}

TEST_F(TargetTest, AToggleNoteButtonPlaysItsNoteOnAndOff)
{
    // Target 10 plays the note in attribute 10, here 64.
    CPlayerGUI& shown = showLayout(R"(<Button 2="10" 10="64" 3="1"/>)");
    juce::Button& button = *shown.buttons[0];
    button.setToggleState(true, juce::dontSendNotification);
    editor->buttonClicked(&button);
    // Turning the button on posts note-on 0x90 with velocity 100. Turning it off posts note-off
    // 0x80 with velocity 0.
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0x90, 64, 100}}));
    button.setToggleState(false, juce::dontSendNotification);
    editor->buttonClicked(&button);
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0x80, 64, 0}}));
}

// Pressing a note button posts one note-on and marks the keyboard state. After pump, the other
// button of note 60 shows pressed and the button of note 62 does not, and the follower posts
// nothing. Releasing posts one note-off. A hover state posts nothing.
TEST_F(TargetTest, AMomentaryNoteButtonPlaysOneNoteOnAndOneNoteOffAndEveryButtonOfItsNoteFollows)
{
    CPlayerGUI& shown =
        showLayout(R"(<keyboard/><Button 2="10" 10="60"/><Button 2="10" 10="60"/><Button 2="10" 10="62"/>)");
    juce::Button& pressed = *shown.buttons[0];
    juce::Button& sameNote = *shown.buttons[1];
    juce::Button& otherNote = *shown.buttons[2];

    pressed.setState(juce::Button::buttonDown);
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0x90, 60, 100}}));
    EXPECT_TRUE(shown.keyboardState.isNoteOn(1, 60));
    pump();
    EXPECT_EQ(sameNote.getState(), juce::Button::buttonDown);
    EXPECT_EQ(otherNote.getState(), juce::Button::buttonNormal);
    EXPECT_TRUE(takePostedEvents().empty()) << "the buttons that follow play nothing";

    pressed.setState(juce::Button::buttonNormal);
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0x80, 60, 0}}));
    EXPECT_FALSE(shown.keyboardState.isNoteOn(1, 60));
    pump();
    EXPECT_EQ(sameNote.getState(), juce::Button::buttonNormal);
    EXPECT_TRUE(takePostedEvents().empty());

    pressed.setState(juce::Button::buttonOver);
    EXPECT_TRUE(takePostedEvents().empty()) << "hovering plays nothing";
}

// The text in property "2" is opened unchanged only when it is a well-formed http or https address
// with a host, and the scheme may be upper case. Other schemes are refused, as are a bare path, an
// empty host, shell characters, spaces, backslashes and non-ASCII text.
TEST_F(TargetTest, ButtonsWithAWebAddressOpenItOnlyForHttpAndHttps)
{
    struct Case
    {
        const char* text;
        const char* opened; // null: refused
    };
    const std::vector<Case> cases{
        {"https://example.com/manual", "https://example.com/manual"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"http://example.com/a?b=c&d=e", "http://example.com/a?b=c&d=e"},
        {"ftp://example.com/file", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"-1", nullptr},
        {"http://", nullptr},
        {"https://example.com/$(touch /tmp/x)", nullptr},
        {"https://example.com/`id`", nullptr},
        {"https://example.com/\"; id; \"", nullptr},
        {"https://example.com/a b", nullptr},
        {"https://example.com/\\", nullptr},
        {"https://ex\xc3\xa4mple.com", nullptr},
        {"", nullptr},
    };
    CPlayerGUI& shown = showLayout(R"(<Button/>)");
    juce::Button& button = *shown.buttons[0];
    for (const Case& c : cases)
    {
        script->openedAddresses.clear();
        // fromUTF8 makes the escaped bytes of the non-ASCII case arrive as UTF-8 text.
        button.getProperties().set("2", juce::String::fromUTF8(c.text));
        editor->buttonClicked(&button);
        if (c.opened == nullptr)
            EXPECT_TRUE(script->openedAddresses.isEmpty()) << c.text;
        else
            EXPECT_EQ(script->openedAddresses, juce::StringArray(c.opened)) << c.text;
    }
}

// The addresses come from layout attributes. The &amp; entity reaches the button as a plain &, and
// the address is opened that way. The javascript address opens nothing, and no button posts an
// event.
TEST_F(TargetTest, AButtonWhoseLayoutTargetIsAWebAddressOpensItAndAScriptAddressDoesNothing)
{
    // A web address used to read as target 0, so that a link button of a real layout never fired.
    CPlayerGUI& shown =
        showLayout(R"x(<Button 2="https://example.com/manual"/><Button 2="javascript:alert(1)"/>)x"
                   R"x(<Button 2="HTTP://example.com/a?b=c&amp;d=e"/>)x");
    for (juce::Button* button : shown.buttons)
        editor->buttonClicked(button);
    EXPECT_EQ(script->openedAddresses,
              juce::StringArray({"https://example.com/manual", "HTTP://example.com/a?b=c&d=e"}));
    EXPECT_TRUE(takePostedEvents().empty());
}

// webAddressFor returns an empty optional when the // is missing, when a space comes first, or
// when a control character appears.
TEST(WebAddress, OnlyPlainHttpAndHttpsAddressesWithAHostPass)
{
    EXPECT_TRUE(webAddressFor("https://example.com").has_value());
    EXPECT_FALSE(webAddressFor("https:example.com").has_value());
    EXPECT_FALSE(webAddressFor(" https://example.com").has_value());
    EXPECT_FALSE(webAddressFor("https://example.com/\x01").has_value());
}
