#pragma once

// The desktop's dialogs: JUCE's native choosers, message boxes, alert windows and popup menus,
// its wait cursor and the system's browser. Message thread only.

#include "CDialogs.h"

class CNativeDialogs : public CDialogs
{
public:
    bool canAsk() override;
    std::optional<juce::File> chooseFolder(const juce::String& title, const juce::File& start) override;
    void showMessage(const juce::String& title, const juce::String& text) override;
    void showWaitCursor(bool shown) override;
    std::optional<juce::File> chooseFileToOpen(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override;
    int showMenu(const juce::PopupMenu& menu) override;
    void showInformation(const juce::String& title, const juce::String& text) override;
    void openWebAddress(const juce::URL& address) override;
};
