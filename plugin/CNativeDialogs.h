#pragma once

// The desktop's dialogs: JUCE's native choosers, message boxes, alert windows and popup menus,
// its wait cursor and the system's browser. Message thread only; destroyed there too (or with the
// message manager locked), closing the messages still open.

#include "CDialogs.h"

#include <memory>
#include <vector>

class CNativeDialogs : public CDialogs
{
public:
    CNativeDialogs();
    ~CNativeDialogs() override;

    bool canAsk() override;
    std::unique_ptr<CQuestion> askForFolder(const juce::String& title, const juce::File& start,
                                            FolderAnswer answered) override;
    void showMessage(const juce::String& title, const juce::String& text) override;
    void showWaitCursor(bool shown) override;
    std::optional<juce::File> chooseFileToOpen(const juce::String& title, const juce::File& start,
                                               const juce::String& patterns) override;
    int showMenu(const juce::PopupMenu& menu) override;
    void showInformation(const juce::String& title, const juce::String& text) override;
    void openWebAddress(const juce::URL& address) override;

private:
    // The message boxes on the screen. A box's closing is reported through the modal manager,
    // also after the box was deleted, so its callback holds this only weakly.
    struct OpenMessages
    {
        std::vector<std::unique_ptr<juce::AlertWindow>> boxes;
    };
    std::shared_ptr<OpenMessages> openMessages;
};
