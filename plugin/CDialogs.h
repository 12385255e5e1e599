#pragma once

// The questions the processor and its editor may put to the user, the menus they show and the
// wait cursor. Called on the message thread only. The plug-in uses the desktop's (CNativeDialogs);
// tests and the render tool give their own. The editor's questions answer nothing unless a
// subclass says otherwise.
//
// The processor's questions and messages never wait for the user: they open their dialog and
// return, so that nothing the processor does sits in a nested message loop that a host could
// delete the plug-in from.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// A question on the screen. Destroying it closes its dialog, and its answer is then never given.
// Destroyed on the message thread, or by a thread holding the message manager's lock.
class CQuestion
{
public:
    virtual ~CQuestion() = default;
};

class CDialogs
{
public:
    using FolderAnswer = std::function<void(std::optional<juce::File>)>;

    virtual ~CDialogs() = default;

    // Whether anybody can answer at all: false where no window can open.
    virtual bool canAsk() = 0;

    // Opens a folder chooser and returns at once. answered is called later on the message thread,
    // never from inside this call, with the folder the user picked, or nothing when the chooser was
    // cancelled; not at all once the question has been destroyed. Null when nothing was asked.
    virtual std::unique_ptr<CQuestion> askForFolder(const juce::String& title, const juce::File& start,
                                                    FolderAnswer answered) = 0;

    // A message with one OK button, shown without waiting for it to be read. It stays until the
    // user closes it or these dialogs are destroyed.
    virtual void showMessage(const juce::String& title, const juce::String& text) = 0;

    virtual void showWaitCursor(bool shown) = 0;

    // A file the user picked to open, among those matching patterns, or nothing when the chooser
    // was cancelled. Modal.
    virtual std::optional<juce::File> chooseFileToOpen(const juce::String& /*title*/,
                                                       const juce::File& /*start*/,
                                                       const juce::String& /*patterns*/)
    {
        return std::nullopt;
    }

    // Shows the menu at the mouse position and returns the identifier of the item the user picked,
    // 0 when the menu was dismissed. Modal.
    virtual int showMenu(const juce::PopupMenu& /*menu*/) { return 0; }

    // A message with the information icon and one "OK" button (also the return key). Modal.
    virtual void showInformation(const juce::String& /*title*/, const juce::String& /*text*/) {}

    // Hands a web address (http or https only, checked by the caller) to the system's browser.
    virtual void openWebAddress(const juce::URL& /*address*/) {}
};
