#pragma once

// What the editor tests share: a processor on a library of instruments written in the test, with
// dialogs that record every question, menu and address and answer from a script; an editor on
// it; layouts put straight into the loaded instrument; mouse clicks on face controls; and a look
// at the events the editor posted to the engine.

#include "plugin/ProcessorHarness.h"

#include "editor/CVRNGUI.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct EditorScript
{
    struct FileQuestion
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
    };
    struct Information
    {
        juce::String title;
        juce::String text;
    };

    std::deque<int> menuAnswers; // used front first; none left: dismissed
    std::vector<juce::PopupMenu> menus;
    std::function<void()> whileMenuIsOpen;             // run once, before the next menu returns
    std::deque<std::optional<juce::File>> fileAnswers; // none left: cancelled
    std::vector<FileQuestion> fileQuestions;
    std::vector<Information> information;
    juce::StringArray openedAddresses;
    juce::StringArray messages; // "title: text"
};

class EditorDialogs : public CDialogs
{
public:
    explicit EditorDialogs(std::shared_ptr<EditorScript> s) : script(std::move(s)) {}

    bool canAsk() override { return true; }
    std::unique_ptr<CQuestion> askForFolder(const juce::String&, const juce::File&, FolderAnswer) override
    {
        return nullptr;
    }
    void showMessage(const juce::String& title, const juce::String& text) override
    {
        script->messages.add(title + ": " + text);
    }
    void showWaitCursor(bool) override {}
    std::optional<juce::File> chooseFileToOpen(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override;
    int showMenu(const juce::PopupMenu& menu) override;
    void showInformation(const juce::String& title, const juce::String& text) override
    {
        script->information.push_back({title, text});
    }
    void openWebAddress(const juce::URL& address) override
    {
        script->openedAddresses.add(address.toString(true));
    }

private:
    std::shared_ptr<EditorScript> script;
};

// One item of a menu as the user sees it.
struct MenuLine
{
    juce::String text;
    int id = 0;
    bool header = false;
    bool ticked = false;
    bool enabled = true;

    bool operator==(const MenuLine&) const = default;
};
std::vector<MenuLine> linesOf(const juce::PopupMenu& menu);
void PrintTo(const MenuLine& line, std::ostream* out);

// A posted engine event, as the test reads it back.
struct PostedEvent
{
    int status = 0; // with the channel
    int data1 = 0;
    int data2 = 0;

    bool operator==(const PostedEvent&) const = default;
};
void PrintTo(const PostedEvent& event, std::ostream* out);

// Members are public so that a test can make a second one beside its own fixture.
class EditorTest : public ::testing::Test
{
public:
    EditorTest();
    ~EditorTest() override;

    // A library instrument with one group per name, each playing a short WAV file.
    std::string writeInstrument(const std::string& file, const std::string& name, int groupCount);
    // The processor on the library as written so far; its constructor loads the first instrument.
    CVRN& makeProcessor();
    // Loads the library instrument of that name and waits for it.
    void load(const juce::String& name);
    CVRNGUI& openEditor();
    void closeEditor();
    // Puts a layout into the loaded instrument and rebuilds the face from it.
    CPlayerGUI& showLayout(const std::string& playerBody, int width = 400, int height = 300);

    CPlayerGUI& face() { return *editor->getPlayerFace(); }
    juce::Component& control(int index) { return *face().components[index]; }
    template <typename Control>
    Control& control(int index)
    {
        auto* typed = dynamic_cast<Control*>(&control(index));
        EXPECT_NE(typed, nullptr) << "control " << index;
        return *typed;
    }
    MGroup& group(int index) { return *processor->instrument.groups[static_cast<size_t>(index)]; }

    // The events posted to the engine since the last call (they wait for the next block).
    std::vector<PostedEvent> takePostedEvents();
    // Lets queued messages run.
    void pump(int ms = 20);

    ProcessorHarness files;
    std::shared_ptr<EditorScript> script = std::make_shared<EditorScript>();
    std::unique_ptr<CVRN> processor;
    std::unique_ptr<CVRNGUI> editor;
};

// A mouse event on a component, as its mouse listeners receive it.
juce::MouseEvent mouseEventOn(juce::Component& component, int clicks = 1);
