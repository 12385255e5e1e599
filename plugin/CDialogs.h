#pragma once

// The questions the processor may put to the user, and the wait cursor. Called on the message
// thread only. The plug-in uses the desktop's (CNativeDialogs); tests and the render tool give
// their own.

#include <juce_core/juce_core.h>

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
};
