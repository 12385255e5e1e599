#pragma once

// The desktop's dialogs: JUCE's native folder chooser and message box, and its wait cursor.
// Message thread only.

#include "CDialogs.h"

class CNativeDialogs : public CDialogs
{
public:
    bool canAsk() override;
    std::optional<juce::File> chooseFolder(const juce::String& title, const juce::File& start) override;
    void showMessage(const juce::String& title, const juce::String& text) override;
    void showWaitCursor(bool shown) override;
};
