// Showing the instrument's values on the face: knob positions, combo items, button states and the
// name labels, set without notifications so that showing a value never writes it back.

#include "CVRNGUI.h"

#include "ControlBinding.h"
#include "EditorConfig.h"
#include "InstrumentHold.h"
#include "TargetScaling.h"
#include "ValueText.h"

#include "engine/MGroup.h"
#include "engine/Relaxed.h"
#include "face/FaceConfig.h"
#include "plugin/CVRN.h"

#include <algorithm>
#include <functional>

namespace
{
// Turns the engine's UTF-8 names into juce::String for the labels.
juce::String textOf(const std::string& utf8)
{
    return juce::String::fromUTF8(utf8.c_str());
}

// Compares by pointer, so a group counts as active only if that very object is in the copied list.
bool isAmong(const std::vector<MGroup*>& groups, const MGroup* group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool isControllerTarget(int target)
{
    return target >= editor::firstControllerTarget && target <= editor::lastControllerTarget;
}

// Whether a knob or fader target stands for a value the instrument keeps (and not for nothing at
// all, which shows as 0).
bool hasStoredValue(int target)
{
    // Targets 1 to 9, 100 to 106 and 200 to 327 hold a value. Any other number, such as 50, shows
    // as 0 when every control is refreshed and is left alone otherwise.
    return (target >= editor::knob::glideTime && target <= editor::knob::pitchBend) ||
           (target >= editor::knob::groupVolume && target <= editor::knob::groupPan) ||
           isControllerTarget(target);
}
} // namespace

// faceRefreshWanted is set true only when the hold fails, and it is cleared whenever a refresh
// runs here.
void CVRNGUI::handleAsyncUpdate()
{
    if (playerFace == nullptr)
        return;
    const InstrumentHold hold(processor);
    // A load is running: the timer tries again once it has ended, unless its end rebuilds first.
    faceRefreshWanted = !hold;
    if (hold)
        refreshFace();
}

// Takes no hold of its own; handleAsyncUpdate calls it while holding the instrument.
void CVRNGUI::refreshFace()
{
    refreshKnobsAndFaders();
    refreshCombos();
    refreshButtons();
    refreshNameLabels();
    refreshGroupLabels();
}

// A mask shows the value of its first group: the lowest-index masked group, or the current group
// when the mask picks none. It returns nullptr when neither exists.
MGroup* CVRNGUI::findTargetGroup(const juce::String& mask) const
{
    const std::vector<MGroup*> groups = getTargetGroups(mask);
    return groups.empty() ? nullptr : groups.front();
}

// Maps a stored setting back to a 0-to-1 control position. For volume, 6 dB gives (6 - 6) / 36 + 1
// = 1 and -30 dB gives 0; pan -1 gives 0 and 1 gives 1; a pitch bend amount of 0 gives 0.5.
double CVRNGUI::getTargetValue(const MGroup* group, int target) const
{
    const MInstrument& instrument = processor.instrument;
    const InstrumentRecord& record = instrument.record;
    namespace knob = editor::knob;
    switch (target)
    {
    case knob::glideTime:
        return relaxedLoad(record.glideTime) / 1000.0;
    case knob::volume:
        return (relaxedLoad(record.volume) - 6.0) / 36.0 + 1.0;
    case knob::pan:
        return (relaxedLoad(record.pan) + 1.0) * 0.5;
    case knob::lfoRate:
        return relaxedLoad(record.lfoRate) / 20.0;
    case knob::lfoDepth:
        return relaxedLoad(record.lfoDepth);
    case knob::reverbLevel:
        return relaxedLoad(record.reverbLevel);
    // Velocity floor -60 gives 0 and 0 gives 1; velocity offset -30 gives 0 and 0 gives 1.
    case knob::velocityFloor:
        return relaxedLoad(record.velocityFloor) / 60.0 + 1.0;
    case knob::velocityOffset:
        return relaxedLoad(record.velocityOffset) / 30.0 + 1.0;
    case knob::pitchBend:
        return relaxedLoad(instrument.pitchBendAmount) * 0.5 + 0.5;
    default:
        break;
    }
    // A controller knob stands where the controller is, so that touching it moves on from there.
    if (isControllerTarget(target))
        return instrument.currentControllerValue(target - editor::firstControllerTarget) / 127.0;

    // Group targets read the given group; with no group, and for any unknown target, the position
    // is 0. Envelope offsets put 0 at 0.5, -5000 at 0 and 5000 at 1, and a sustain offset of -15
    // gives 0 while 15 gives 1.
    if (group == nullptr)
        return 0.0;
    const GroupRecord& settings = group->record;
    switch (target)
    {
    case knob::groupVolume:
        return (relaxedLoad(settings.volume) - 6.0) / 36.0 + 1.0;
    case knob::attackOffset:
        return relaxedLoad(settings.attackOffset) / 10000.0 + 0.5;
    case knob::decayOffset:
        return relaxedLoad(settings.decayOffset) / 10000.0 + 0.5;
    case knob::sustainOffset:
        return (relaxedLoad(settings.sustainOffset) - 15.0) / 30.0 + 1.0;
    case knob::releaseOffset:
        return relaxedLoad(settings.releaseOffset) / 10000.0 + 0.5;
    case knob::releaseTriggerFade:
        return relaxedLoad(settings.releaseTriggerFade) / 1000.0;
    case knob::groupPan:
        return (relaxedLoad(settings.pan) + 1.0) * 0.5;
    default:
        return 0.0;
    }
}

// Shows every knob and fader, including those with no target or no stored value, which go to 0.
void CVRNGUI::refreshKnobsAndFaders()
{
    showKnobAndFaderValues(true);
}

// Shows only the knobs and faders whose target holds a value, leaving the rest where they are.
void CVRNGUI::refreshSettingKnobsAndFaders()
{
    showKnobAndFaderValues(false);
}

// Moves controller knobs and faders to the instrument's current controller values; it takes its
// own hold and does nothing while that hold fails.
void CVRNGUI::refreshControllerKnobs()
{
    if (playerFace == nullptr)
        return;
    const InstrumentHold hold(processor);
    if (!hold)
        return;
    const auto follow =
        [this](const juce::Component& control, double position, const std::function<void(double)>& setValue)
    {
        const auto target = binding::numericTargetOf(control);
        // A knob in the user's hand is moving the controller itself.
        if (!target.has_value() || !isControllerTarget(*target) || control.isMouseButtonDown())
            return;
        // With a value of 64 the knob goes to 64 / 127, about 0.504, unless its present position
        // already gives 64.
        const int value =
            processor.instrument.currentControllerValue(*target - editor::firstControllerTarget);
        // A knob that already sends this value keeps its place between two values.
        if (scaling::controllerValue(position) != value)
            setValue(value / 127.0);
    };
    for (juce::Slider* knob : playerFace->knobs)
        follow(*knob, knob->getValue(),
               [knob](double value) { knob->setValue(value, juce::dontSendNotification); });
    for (RFader* fader : playerFace->faders)
        follow(*fader, fader->getValue(),
               [fader](double value) { fader->setValue(static_cast<float>(value)); });
}

// With everyTarget false, only targets with stored values are set; with it true, a control with no
// target gets 0. Each control reads from the first group of its own mask, through findTargetGroup.
void CVRNGUI::showKnobAndFaderValues(bool everyTarget)
{
    if (playerFace == nullptr)
        return;
    const auto show = [&](const juce::Component& control, const std::function<void(double)>& setValue)
    {
        const auto target = binding::numericTargetOf(control);
        if (!everyTarget && !(target.has_value() && hasStoredValue(*target)))
            return;
        setValue(target.has_value() ? getTargetValue(findTargetGroup(binding::groupMaskOf(control)), *target)
                                    : 0.0);
    };
    for (juce::Slider* knob : playerFace->knobs)
        show(*knob, [knob](double value) { knob->setValue(value, juce::dontSendNotification); });
    for (RFader* fader : playerFace->faders)
        show(*fader,
             [fader](double value)
             {
                 if (value != fader->getValue())
                     fader->setValue(static_cast<float>(value));
             });
}

// Combo boxes give their shown item text even with no target. Knobs and faders give knobValueText
// for their target and position, with the instrument's bend range, and anything else gives empty
// text.
juce::String CVRNGUI::valueTextFor(const juce::Component& control)
{
    if (const auto* box = dynamic_cast<const juce::ComboBox*>(&control))
        return box->getText();
    const auto target = binding::numericTargetOf(control);
    if (!target.has_value())
        return {};
    double position = 0.0;
    if (const auto* knob = dynamic_cast<const juce::Slider*>(&control))
        position = knob->getValue();
    else if (const auto* fader = dynamic_cast<const RFader*>(&control))
        position = fader->getValue();
    else
        return {};
    return editor::knobValueText(*target, position, relaxedLoad(processor.instrument.bendRange));
}

// Labels for the instrument name and the current group name get opensMenuProperty and a
// pointing-hand cursor; a label with no target compares unequal to both and is skipped.
void CVRNGUI::markMenuLabels()
{
    if (playerFace == nullptr)
        return;
    for (juce::Label* label : playerFace->labels)
    {
        const auto target = binding::numericTargetOf(*label);
        if (target != editor::label::instrumentName && target != editor::label::currentGroupName)
            continue;
        label->getProperties().set(face::opensMenuProperty, true);
        label->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
}

// Instrument-wide combos read the instrument record, and group combos read the first group of
// their mask. Combos stay as they are when there is no such group or their target is unknown, and
// stored indexes go to setSelectedItemIndex unchanged.
void CVRNGUI::refreshCombos()
{
    if (playerFace == nullptr)
        return;
    const InstrumentRecord& record = processor.instrument.record;
    namespace combo = editor::combo;
    for (juce::ComboBox* box : playerFace->combos)
    {
        const auto target = binding::numericTargetOf(*box);
        if (!target.has_value())
            continue;
        const MGroup* group = findTargetGroup(binding::groupMaskOf(*box));
        std::optional<int> value;
        switch (*target)
        {
        case combo::interpolation:
            value = relaxedLoad(record.interpolation);
            break;
        case combo::velocityCurve:
            value = relaxedLoad(record.velocityCurve);
            break;
        case combo::voiceMode:
            value = relaxedLoad(record.voiceMode);
            break;
        case combo::lfoShape:
            value = relaxedLoad(record.lfoShape);
            break;
        case combo::lfoDestination:
            value = relaxedLoad(record.lfoDestination);
            break;
        case combo::lfoDepthSource:
            value = relaxedLoad(record.lfoDepthSource);
            break;
        case combo::activation:
            if (group != nullptr)
                value = relaxedLoad(group->record.activation);
            break;
        case combo::selection:
            if (group != nullptr)
                value = relaxedLoad(group->record.selection);
            break;
        case combo::output:
            if (group != nullptr)
                value = relaxedLoad(group->record.output);
            break;
        default:
            break;
        }
        if (value.has_value())
            box->setSelectedItemIndex(*value, juce::dontSendNotification);
    }
}

// The active list is copied once for all buttons. A button is skipped when it has no target or its
// mask yields no group; only the three group toggles are set, and every other button keeps its
// state.
void CVRNGUI::refreshButtons()
{
    if (playerFace == nullptr)
        return;
    const std::vector<MGroup*> active = processor.copyActiveGroups();
    namespace command = editor::button;
    for (juce::Button* button : playerFace->buttons)
    {
        const auto target = binding::numericTargetOf(*button);
        const MGroup* group = findTargetGroup(binding::groupMaskOf(*button));
        if (!target.has_value() || group == nullptr)
            continue;
        if (*target == command::releaseTrigger)
            button->setToggleState(relaxedLoad(group->record.releaseTrigger) != 0,
                                   juce::dontSendNotification);
        else if (*target == command::disabled)
            button->setToggleState(relaxedLoad(group->record.disabled) != 0, juce::dontSendNotification);
        else if (*target == command::groupActive)
            button->setToggleState(isAmong(active, group), juce::dontSendNotification);
    }
}

// Every label targeting the instrument name shows that name; all other labels are untouched.
void CVRNGUI::refreshNameLabels()
{
    if (playerFace == nullptr)
        return;
    for (juce::Label* label : playerFace->labels)
        if (binding::numericTargetOf(*label) == editor::label::instrumentName)
            label->setText(textOf(processor.instrument.name), juce::dontSendNotification);
}

void CVRNGUI::refreshGroupLabels()
{
    if (playerFace == nullptr)
        return;
    MInstrument& instrument = processor.instrument;
    const std::vector<MGroup*> active = processor.copyActiveGroups();
    for (juce::Label* label : playerFace->labels)
    {
        const auto target = binding::numericTargetOf(*label);
        if (target == editor::label::currentGroupName)
        {
            // With no current group while groups exist, a refresh makes the first group current,
            // which changes the instrument itself and not only the face.
            if (instrument.currentGroup == nullptr && !instrument.groups.empty())
                instrument.currentGroup = instrument.groups.front().get();
            if (instrument.currentGroup != nullptr)
                label->setText(textOf(instrument.currentGroup->name), juce::dontSendNotification);
        }
        else if (target == editor::label::activeGroupNames)
        {
            juce::String names;
            // Names follow instrument order, each followed by a space: active groups A and C give
            // "A C ", and with none active the label is emptied.
            for (const auto& group : instrument.groups)
                if (isAmong(active, group.get()))
                    names << textOf(group->name) << " ";
            label->setText(names, juce::dontSendNotification);
        }
    }
}
