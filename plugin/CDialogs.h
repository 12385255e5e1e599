#pragma once

// The questions the processor and its editor may put to the user, the menus they show and the
// wait cursor. Called on the message thread only. The plug-in uses the desktop's (CNativeDialogs);
// tests and the render tool give their own. The editor's questions answer nothing unless a
// subclass says otherwise.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class CDialogs
{
public:
    virtual ~CDialogs() = default;

    // Whether anybody can answer at all: false where no window can open.
    virtual bool canAsk() = 0;

    // A folder the user picked, or nothing when the chooser was cancelled. Modal.
    virtual std::optional<juce::File> chooseFolder(const juce::String& title, const juce::File& start) = 0;

    // A message with one OK button. Modal.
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
