#pragma once

// Shows the layout reader's failure messages. The real one is a native modal message box; tests
// give the face a recorder instead. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class LayoutMessageBox
{
public:
    virtual ~LayoutMessageBox() = default;

    virtual void show(const juce::String& title, const juce::String& message) = 0;

    // The process's native message box: modal, no icon.
    static LayoutMessageBox& native();
};
