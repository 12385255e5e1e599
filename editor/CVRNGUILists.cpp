// The editor's instrument and group lists, the file choosers and the loads they ask for.

#include "CVRNGUI.h"

#include "EditorConfig.h"
#include "InstrumentHold.h"

#include "engine/MGroup.h"
#include "plugin/CVRN.h"
#include "plugin/PluginConfig.h"

namespace
{
int labelTarget(const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || dynamic_cast<juce::Label*>(e.eventComponent) == nullptr)
        return -1;
    const juce::var target = e.eventComponent->getProperties()[editor::targetProperty];
    return target.isInt() ? static_cast<int>(target) : -1;
}
} // namespace

void CVRNGUI::mouseDown(const juce::MouseEvent& e)
{
    const int target = labelTarget(e);
    if (target == editor::label::instrumentName)
        showInstrumentMenu();
    else if (target == editor::label::currentGroupName)
        showGroupMenu();
}

void CVRNGUI::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (labelTarget(e) == editor::label::instrumentName)
        openInstrumentFromChooser();
}

void CVRNGUI::showInstrumentMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader(editor::instrumentListHeader);
    const juce::String current = processor.getCurrentInstrumentPath();
    for (int i = 0; i < processor.libraryFiles.size(); ++i)
        menu.addItem(i + 1, processor.libraryNames[i], true,
                     processor.libraryFiles[i].getFullPathName() == current);

    // The menu, like every modal dialog, may outlive this editor (a host closes its window).
    juce::Component::SafePointer<CVRNGUI> self(this);
    CVRN& owner = processor;
    const int chosen = owner.getDialogs().showMenu(menu);
    if (chosen > 0)
        requestLoad(self, owner, chosen - 1, {});
}

void CVRNGUI::showGroupMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader(editor::groupListHeader);
    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        const MInstrument& instrument = processor.instrument;
        for (size_t i = 0; i < instrument.groups.size(); ++i)
            menu.addItem(static_cast<int>(i) + 1, juce::String::fromUTF8(instrument.groups[i]->name.c_str()),
                         true, instrument.groups[i].get() == instrument.currentGroup);
    }

    // The instrument is not held while the menu waits: a load may end or begin meanwhile.
    juce::Component::SafePointer<CVRNGUI> self(this);
    const int chosen = processor.getDialogs().showMenu(menu);
    if (chosen > 0 && self != nullptr)
        selectGroup(chosen - 1);
}

void CVRNGUI::selectGroup(int index)
{
    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        MInstrument& instrument = processor.instrument;
        if (index < 0 || static_cast<size_t>(index) >= instrument.groups.size() ||
            instrument.groups[static_cast<size_t>(index)] == nullptr)
            return;
        for (MGroup* active : processor.copyActiveGroups())
            instrument.deactivateGroup(active);
        MGroup* group = instrument.groups[static_cast<size_t>(index)].get();
        instrument.activateGroup(group);
        instrument.currentGroup = group;
    }
    // The face follows at the timer's next look at the active groups.
    tellHostStateChanged();
}

void CVRNGUI::openInstrumentFromChooser()
{
    const juce::String remembered = processor.settings->getValue(plugin::loadInstrumentKey);
    const juce::File start = remembered.isNotEmpty() ? juce::File(remembered) : pluginFolder();
    juce::Component::SafePointer<CVRNGUI> self(this);
    CVRN& owner = processor;
    const auto chosen =
        owner.getDialogs().chooseFileToOpen(editor::openInstrumentTitle, start, editor::instrumentPattern);
    if (!chosen.has_value())
        return;
    requestLoad(self, owner, -1, chosen->getFullPathName());
    owner.settings->setValue(plugin::loadInstrumentKey, chosen->getParentDirectory().getFullPathName());
}

void CVRNGUI::loadInstrumentFromChooser()
{
    juce::Component::SafePointer<CVRNGUI> self(this);
    CVRN& owner = processor;
    const auto chosen = owner.getDialogs().chooseFileToOpen(editor::loadInstrumentTitle, pluginFolder(),
                                                            editor::instrumentPattern);
    if (chosen.has_value())
        requestLoad(self, owner, -1, chosen->getFullPathName());
}

void CVRNGUI::requestLoad(juce::Component::SafePointer<CVRNGUI> self, CVRN& owner, int index,
                          const juce::String& path)
{
    if (self != nullptr)
        self->loadRequestedHere = true;
    owner.requestInstrumentLoad(index, path, false, false);
    // Nothing was accepted (the instrument is current already, or there is none at index).
    if (self != nullptr && !owner.loadInProgress)
        self->loadRequestedHere = false;
}

juce::File CVRNGUI::pluginFolder() const
{
    // The library folder lies beside the plug-in's file, whose folder this is.
    return juce::File(processor.instrumentsFolder).getParentDirectory();
}
