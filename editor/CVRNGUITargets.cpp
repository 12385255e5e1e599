// What the face's controls do: every target id of every kind of control, from a moved knob or
// fader, a picked combo box item or a pressed button to the instrument's and groups' settings
// and the editor's commands.

#include "CVRNGUI.h"

#include "ControlBinding.h"
#include "EditorConfig.h"
#include "GroupMask.h"
#include "InstrumentHold.h"
#include "TargetScaling.h"
#include "WebAddress.h"

#include "engine/MGroup.h"
#include "engine/MSample.h"
#include "engine/Relaxed.h"
#include "plugin/CVRN.h"

namespace
{
// Runs updateDerived on each sample after its group's record has been written; setGroupField calls
// it once for every group it changes.
void updateSamplesOf(MGroup& group)
{
    for (const auto& sample : group.samples)
        sample->updateDerived();
}

// Writes a group setting into every group of the list, each group's samples following it.
template <typename Field, typename Value>
void setGroupField(const std::vector<MGroup*>& groups, Field GroupRecord::*field, Value value)
{
    for (MGroup* group : groups)
    {
        // The member pointer picks the GroupRecord field, so one template serves every group knob
        // in applyControlValue; an empty group list changes nothing.
        relaxedStore(group->record.*field, value);
        updateSamplesOf(*group);
    }
}
} // namespace

// Collects the groups a control acts on: each group whose bit groupMaskBits sets for the mask, in
// index order. With four groups and bits 0 and 2 set, the list is groups 0 and 2; bits at or
// beyond the group count are never read.
std::vector<MGroup*> CVRNGUI::getTargetGroups(const juce::String& mask) const
{
    const MInstrument& instrument = processor.instrument;
    std::vector<MGroup*> groups;
    if (mask.isNotEmpty())
    {
        const int groupCount = static_cast<int>(instrument.groups.size());
        const juce::BigInteger bits = groupMaskBits(mask, groupCount);
        for (int i = 0; i < groupCount; ++i)
            if (bits[i])
                groups.push_back(instrument.groups[static_cast<size_t>(i)].get());
    }
    // An empty mask, or one that picks no existing group, falls back to the current group; with no
    // current group the list stays empty and group targets then change nothing.
    if (groups.empty() && instrument.currentGroup != nullptr)
        groups.push_back(instrument.currentGroup);
    return groups;
}

// The mask comes from the control's own group mask property, which is empty when the control has
// none.
std::vector<MGroup*> CVRNGUI::targetGroupsOf(const juce::Component& control) const
{
    return getTargetGroups(binding::groupMaskOf(control));
}

// Applies a moved knob while the instrument is held; if the hold cannot be had, the value is
// dropped and the host is not told. The inner block ends the hold before tellHostStateChanged
// runs.
void CVRNGUI::sliderValueChanged(juce::Slider* slider)
{
    const auto target = binding::numericTargetOf(*slider);
    if (!target.has_value())
        return;
    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        applyControlValue(targetGroupsOf(*slider), *target, slider->getValue());
    }
    tellHostStateChanged();
}

// Same path as sliderValueChanged, for faders; the bool argument is not used.
void CVRNGUI::faderValueChanged(RFader* fader, bool)
{
    const auto target = binding::numericTargetOf(*fader);
    if (!target.has_value())
        return;
    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        applyControlValue(targetGroupsOf(*fader), *target, fader->getValue());
    }
    tellHostStateChanged();
}

// Turns a control position into a stored setting, checking instrument targets first, then
// controller targets, then group targets. Volume, velocity floor, velocity offset, pan and LFO
// rate are followed by applySettings; LFO depth, glide time and reverb level are only stored, and
// pitch bend goes through setPitchBendAmount.
void CVRNGUI::applyControlValue(const std::vector<MGroup*>& groups, int target, double v)
{
    MInstrument& instrument = processor.instrument;
    InstrumentRecord& record = instrument.record;
    namespace knob = editor::knob;

    switch (target)
    {
    case knob::volume:
        relaxedStore(record.volume, scaling::volumeDb(v));
        instrument.applySettings();
        return;
    case knob::velocityFloor:
        relaxedStore(record.velocityFloor, scaling::velocityFloorDb(v));
        instrument.applySettings();
        return;
    case knob::velocityOffset:
        relaxedStore(record.velocityOffset, scaling::velocityOffsetDb(v));
        instrument.applySettings();
        return;
    case knob::pitchBend:
        instrument.setPitchBendAmount(scaling::pitchBendAmount(v));
        return;
    case knob::pan:
        relaxedStore(record.pan, scaling::pan(v));
        instrument.applySettings();
        return;
    case knob::lfoRate:
        relaxedStore(record.lfoRate, scaling::lfoRateHz(v));
        instrument.applySettings();
        return;
    case knob::lfoDepth:
        relaxedStore(record.lfoDepth, scaling::proportion(v));
        return;
    case knob::glideTime:
        relaxedStore(record.glideTime, scaling::glideMs(v));
        return;
    case knob::reverbLevel:
        relaxedStore(record.reverbLevel, scaling::proportion(v));
        return;
    default:
        break;
    }

    // Controllers above 127 do not exist: such targets are ignored.
    if (target >= editor::firstControllerTarget)
    {
        // Target 207 posts controller 7 on channel 0 (status 0xb0) with scaling::controllerValue
        // of the position; targets from 328 up reach the return and send nothing.
        if (target <= editor::lastControllerTarget)
            instrument.postMidiEvent(0xb0, 0, target - editor::firstControllerTarget,
                                     scaling::controllerValue(v), -1);
        return;
    }

    // Each group target goes through setGroupField to every group of the list, so one knob can
    // write several groups at once.
    switch (target)
    {
    case knob::attackOffset:
        setGroupField(groups, &GroupRecord::attackOffset, scaling::envelopeOffsetMs(v));
        break;
    case knob::decayOffset:
        setGroupField(groups, &GroupRecord::decayOffset, scaling::envelopeOffsetMs(v));
        break;
    case knob::sustainOffset:
        setGroupField(groups, &GroupRecord::sustainOffset, scaling::sustainOffsetDb(v));
        break;
    case knob::releaseOffset:
        setGroupField(groups, &GroupRecord::releaseOffset, scaling::envelopeOffsetMs(v));
        break;
    case knob::groupVolume:
        setGroupField(groups, &GroupRecord::volume, scaling::groupVolumeDb(v));
        break;
    case knob::groupPan:
        setGroupField(groups, &GroupRecord::pan, scaling::pan(v));
        break;
    case knob::releaseTriggerFade:
        setGroupField(groups, &GroupRecord::releaseTriggerFade, scaling::releaseTriggerFadeMs(v));
        break;
    default:
        break;
    }
}

// The selected item's index, counted from 0, is the value passed on; the hold and the host notice
// work as in sliderValueChanged.
void CVRNGUI::comboBoxChanged(juce::ComboBox* comboBox)
{
    const auto target = binding::numericTargetOf(*comboBox);
    if (!target.has_value())
        return;
    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        applyComboValue(targetGroupsOf(*comboBox), *target, comboBox->getSelectedItemIndex());
    }
    tellHostStateChanged();
}

// Instrument targets ignore the group list, while the three group targets write every listed
// group. No applySettings call follows any of these stores.
void CVRNGUI::applyComboValue(const std::vector<MGroup*>& groups, int target, int position)
{
    InstrumentRecord& record = processor.instrument.record;
    namespace combo = editor::combo;
    switch (target)
    {
    case combo::velocityCurve:
        relaxedStore(record.velocityCurve, position);
        break;
    case combo::voiceMode:
        relaxedStore(record.voiceMode, position);
        break;
    case combo::interpolation:
        relaxedStore(record.interpolation, position);
        break;
    case combo::lfoShape:
        relaxedStore(record.lfoShape, position);
        break;
    case combo::lfoDestination:
        relaxedStore(record.lfoDestination, position);
        break;
    case combo::lfoDepthSource:
        relaxedStore(record.lfoDepthSource, position);
        break;
    case combo::activation:
        for (MGroup* group : groups)
            relaxedStore(group->record.activation, position);
        break;
    case combo::selection:
        for (MGroup* group : groups)
            relaxedStore(group->record.selection, position);
        break;
    // Output is capped at lastOutput: index 20 is stored as 15, and lower indexes are stored as
    // they are.
    case combo::output:
        for (MGroup* group : groups)
            relaxedStore(group->record.output, std::min(position, combo::lastOutput));
        break;
    default:
        break;
    }
}

// A target held as an int runs a command and one held as text is taken as a link. Unlike
// numericTargetOf, a number held as text goes the link way here, and a button with no target does
// nothing.
void CVRNGUI::buttonClicked(juce::Button* button)
{
    const juce::var target = button->getProperties()[editor::targetProperty];
    if (target.isInt())
        runButtonCommand(*button, static_cast<int>(target));
    else if (target.isString())
        openButtonLink(target.toString());
}

// Most commands act and return at once. The three group toggles break to the block below, which
// writes the groups under a hold, and unknown targets return without telling the host.
void CVRNGUI::runButtonCommand(juce::Button& button, int target)
{
    namespace command = editor::button;
    switch (target)
    {
    case command::information:
        showInfoDialog();
        return;
    case command::panic:
        processor.instrument.postMidiEvent(0xb0, 0, editor::allSoundOffController, 0, -1);
        return;
    case command::nextInstrument:
        // requestLoad is given the neighbouring index as it stands, with no range check here.
        requestLoad(this, processor, processor.getCurrentInstrumentIndex() + 1, {});
        return;
    case command::previousInstrument:
        requestLoad(this, processor, processor.getCurrentInstrumentIndex() - 1, {});
        return;
    case command::nextGroup:
    case command::previousGroup:
    {
        // The current index is read under a hold that ends before selectGroup runs; if the hold
        // fails, nothing is selected. With current group 3, next asks for 4 and previous for 2.
        int current = -1;
        {
            const InstrumentHold hold(processor);
            if (!hold)
                return;
            current = processor.instrument.currentGroupIndex();
        }
        selectGroup(target == command::nextGroup ? current + 1 : current - 1);
        return;
    }
    case command::instrumentList:
        showInstrumentMenu();
        return;
    case command::groupList:
        showGroupMenu();
        return;
    case command::note:
        // Only toggling note buttons play from a click: toggled on sends a note on with velocity
        // 100, toggled off sends a note off with velocity 0, both on channel 0. Notes outside 0 to
        // 127 send nothing, and momentary note buttons play from buttonStateChanged instead.
        if (button.getClickingTogglesState())
        {
            const int note = button.getProperties()[editor::noteProperty];
            if (note >= 0 && note <= 127)
                processor.instrument.postMidiEvent(button.getToggleState() ? 0x90 : 0x80, 0, note,
                                                   button.getToggleState() ? editor::noteButtonVelocity : 0,
                                                   -1);
        }
        return;
    case command::loadInstrument:
        loadInstrumentFromChooser();
        return;
    case command::releaseTrigger:
    case command::disabled:
    case command::groupActive:
        break;
    default:
        return;
    }

    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        // Release trigger and disabled are stored as 1 or 0 in each group, while the group-active
        // toggle calls activateGroup or deactivateGroup for each listed group.
        const bool on = button.getToggleState();
        const std::vector<MGroup*> groups = targetGroupsOf(button);
        if (target == command::releaseTrigger)
            for (MGroup* group : groups)
                relaxedStore(group->record.releaseTrigger, on ? 1 : 0);
        else if (target == command::disabled)
            for (MGroup* group : groups)
                relaxedStore(group->record.disabled, on ? 1 : 0);
        else
            for (MGroup* group : groups)
            {
                if (on)
                    processor.instrument.activateGroup(group);
                else
                    processor.instrument.deactivateGroup(group);
            }
    }
    tellHostStateChanged();
}

// Opens only what webAddressFor turns the text into; text it returns nothing for opens nothing.
void CVRNGUI::openButtonLink(const juce::String& text)
{
    if (const auto address = webAddressFor(text))
        processor.getDialogs().openWebAddress(*address);
}

// Plays momentary note buttons. Pressing sends a note on through playNoteButton, and a release
// sends a note off only when the wasDown property says this button played the note, so a change
// such as hover back to normal sends nothing.
void CVRNGUI::buttonStateChanged(juce::Button* button)
{
    const juce::var target = button->getProperties()[editor::targetProperty];
    if (!target.isInt() || static_cast<int>(target) != editor::button::note ||
        button->getClickingTogglesState())
        return;
    const int note = button->getProperties()[editor::noteProperty];
    // A missing note property reads as 0 and so falls below firstButtonNote. A button named
    // reflectingName is only showing a note (showNoteOnButtons sets that name around setState), so
    // it must not play that note again.
    if (note < editor::firstButtonNote || note > editor::lastButtonNote ||
        button->getName() == editor::reflectingName)
        return;
    if (button->isDown())
        playNoteButton(*button, note, true);
    else if (static_cast<bool>(button->getProperties()[editor::wasDownProperty]))
        playNoteButton(*button, note, false);
}
