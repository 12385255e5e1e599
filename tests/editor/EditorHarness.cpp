/*
 * Implements the editor test harness: scripted dialogs record each file question and menu into the
 * shared EditorScript and answer from its queues, two helpers turn menus and posted events into
 * comparable values with gtest printers, and the EditorTest fixture builds a processor and an
 * editor on the ProcessorHarness files. makeProcessor must run before load, openEditor or
 * takePostedEvents, and openEditor before showLayout or face, because these dereference processor
 * or editor.
 */
#include "EditorHarness.h"

#include <utility>

std::optional<juce::File> EditorDialogs::chooseFileToOpen(const juce::String& title, const juce::File& start,
                                                          const juce::String& patterns)
{
    // The question is recorded before any answer is taken, so a test sees it even when it is
    // cancelled.
    script->fileQuestions.push_back({title, start, patterns});
    if (script->fileAnswers.empty())
        return std::nullopt;
    auto answer = script->fileAnswers.front();
    script->fileAnswers.pop_front();
    return answer;
}

int EditorDialogs::showMenu(const juce::PopupMenu& menu)
{
    script->menus.push_back(menu);
    // std::exchange clears the hook before running it, so a menu the hook itself opens does not
    // run it again.
    if (auto meanwhile = std::exchange(script->whileMenuIsOpen, nullptr))
        meanwhile();
    // An empty queue reads as a dismissed menu, returned as item id 0.
    if (script->menuAnswers.empty())
        return 0;
    const int answer = script->menuAnswers.front();
    script->menuAnswers.pop_front();
    return answer;
}

std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    // The iterator is not asked to search recursively, so only the menu's own top-level items
    // become lines.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back({item.text, item.itemID, item.isSectionHeader, item.isTicked, item.isEnabled});
    }
    return lines;
}

void PrintTo(const MenuLine& line, std::ostream* out)
{
    *out << "{\"" << line.text << "\" id " << line.id << (line.header ? " header" : "")
         << (line.ticked ? " ticked" : "") << (line.enabled ? "" : " disabled") << "}";
}

void PrintTo(const PostedEvent& event, std::ostream* out)
{
    *out << "{0x" << std::hex << event.status << std::dec << ", " << event.data1 << ", " << event.data2
         << "}";
}

EditorTest::EditorTest()
{
    // Every instrument writeInstrument makes plays a.wav, so the file exists before any instrument
    // names it.
    files.writeWav("a.wav");
}

EditorTest::~EditorTest()
{
    // The editor goes first because it refers to the processor, and pending loads finish before
    // the processor is destroyed.
    closeEditor();
    if (processor != nullptr)
        finishLoads(*processor);
    processor.reset();
}

std::string EditorTest::writeInstrument(const std::string& file, const std::string& name, int groupCount)
{
    // A groupCount of 3 gives three groups, each holding {"a.wav"}.
    return files.writeLibraryInstrument(
        file, name, std::vector<std::vector<std::string>>(static_cast<size_t>(groupCount), {"a.wav"}));
}

CVRN& EditorTest::makeProcessor()
{
    CVRNSetup setup;
    setup.instrumentsFolder = files.libraryFolder();
    setup.settingsFile = files.settingsFile();
    // The dialogs share the fixture's script pointer, so answers queued after this call still
    // reach them.
    setup.dialogs = std::make_unique<EditorDialogs>(script);
    processor = std::make_unique<CVRN>(std::move(setup));
    return *processor;
}

void EditorTest::load(const juce::String& name)
{
    const int index = processor->libraryNames.indexOf(name);
    ASSERT_GE(index, 0) << name;
    // A missing name makes the index -1, and the assertion returns before any load is requested.
    processor->requestInstrumentLoad(index, {}, false, true);
    finishLoads(*processor);
}

CVRNGUI& EditorTest::openEditor()
{
    editor = std::make_unique<CVRNGUI>(*processor);
    return *editor;
}

void EditorTest::closeEditor()
{
    editor.reset();
}

CPlayerGUI& EditorTest::showLayout(const std::string& playerBody, int width, int height)
{
    // With the defaults this reads <Player width="400" height="300"> followed by the body and
    // </Player>.
    processor->instrument.layoutXml = "<Player width=\"" + std::to_string(width) + "\" height=\"" +
                                      std::to_string(height) + "\">" + playerBody + "</Player>";
    editor->rebuildPlayerFace();
    return face();
}

std::vector<PostedEvent> EditorTest::takePostedEvents()
{
    MEventQueue& queue = processor->instrument.pendingEvents;
    std::vector<PostedEvent> events;
    for (int i = 0; i < queue.size(); ++i)
        events.push_back({queue[i].status, queue[i].data1, queue[i].data2});
    // Clearing after the copy means the next call returns only events posted later.
    queue.clear();
    return events;
}

void EditorTest::pump(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

juce::MouseEvent mouseEventOn(juce::Component& component, int clicks)
{
    // The event lands on the component's centre in its own coordinates, with the event time and
    // the mouse-down time both set to now.
    const juce::Point<float> centre = component.getLocalBounds().getCentre().toFloat();
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, centre, now, clicks, false);
}
