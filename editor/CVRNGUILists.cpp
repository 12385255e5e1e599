// The editor's instrument and group lists, the file choosers, files dropped on the window and the
// loads they ask for.

#include "CVRNGUI.h"

#include "EditorConfig.h"
#include "InstrumentFileTypes.h"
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
    const int instruments = processor.libraryFiles.size();
    for (int i = 0; i < instruments; ++i)
        menu.addItem(i + 1, processor.libraryNames[i], true,
                     processor.libraryFiles[i].getFullPathName() == current);
    // Instruments outside the library open through the chooser, from the same menu.
    menu.addSeparator();
    const int openItem = instruments + 1;
    menu.addItem(openItem, editor::openInstrumentItem);

    // The menu, like every modal dialog, may outlive this editor (a host closes its window).
    juce::Component::SafePointer<CVRNGUI> self(this);
    CVRN& owner = processor;
    const int chosen = owner.getDialogs().showMenu(menu);
    if (chosen == openItem)
    {
        if (self != nullptr)
            self->openInstrumentFromChooser();
    }
    else if (chosen > 0)
    {
        requestLoad(self, owner, chosen - 1, {});
    }
}

void CVRNGUI::showGroupMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader(editor::groupListHeader);
    uint64_t listedInGeneration = 0;
    {
        const InstrumentHold hold(processor);
        if (!hold)
            return;
        listedInGeneration = processor.getInstrumentGeneration();
        const MInstrument& instrument = processor.instrument;
        for (size_t i = 0; i < instrument.groups.size(); ++i)
            menu.addItem(static_cast<int>(i) + 1, juce::String::fromUTF8(instrument.groups[i]->name.c_str()),
                         true, instrument.groups[i].get() == instrument.currentGroup);
    }

    // The instrument is not held while the menu waits: a load may end or begin meanwhile.
    juce::Component::SafePointer<CVRNGUI> self(this);
    const int chosen = processor.getDialogs().showMenu(menu);
    if (chosen > 0 && self != nullptr)
        selectGroup(chosen - 1, listedInGeneration);
}

void CVRNGUI::selectGroup(int index, std::optional<uint64_t> listedInGeneration)
{
    {
        const InstrumentHold hold(processor);
        if (!hold ||
            (listedInGeneration.has_value() && *listedInGeneration != processor.getInstrumentGeneration()))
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
    const auto chosen = owner.getDialogs().chooseFileToOpen(editor::openInstrumentTitle, start,
                                                            editor::instrumentFilePatterns());
    if (chosen.has_value())
        openInstrumentFile(self, owner, *chosen);
}

void CVRNGUI::loadInstrumentFromChooser()
{
    juce::Component::SafePointer<CVRNGUI> self(this);
    CVRN& owner = processor;
    const auto chosen = owner.getDialogs().chooseFileToOpen(editor::loadInstrumentTitle, pluginFolder(),
                                                            editor::instrumentFilePatterns());
    if (chosen.has_value())
        requestLoad(self, owner, -1, chosen->getFullPathName());
}

void CVRNGUI::openInstrumentFile(juce::Component::SafePointer<CVRNGUI> self, CVRN& owner,
                                 const juce::File& file)
{
    requestLoad(self, owner, -1, file.getFullPathName());
    // The next "Open Instrument" starts where this file lies.
    owner.settings->setValue(plugin::loadInstrumentKey, file.getParentDirectory().getFullPathName());
}

bool CVRNGUI::isInterestedInFileDrag(const juce::StringArray&)
{
    // Anything may be dropped: what is not one instrument file is refused with a word of why.
    return true;
}

void CVRNGUI::filesDropped(const juce::StringArray& files, int, int)
{
    if (files.size() == 1 && editor::isInstrumentFile(juce::File(files[0])))
    {
        openInstrumentFile(this, processor, juce::File(files[0]));
        return;
    }
    // Not from inside the drop: the program the files came from waits until it returns.
    juce::Component::SafePointer<CVRNGUI> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (self != nullptr && self->processor.getDialogs().canAsk())
                self->processor.getDialogs().showMessage(
                    self->processor.pluginName,
                    editor::dropRefusedStart + editor::instrumentFilePatterns() + editor::dropRefusedEnd);
        });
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
