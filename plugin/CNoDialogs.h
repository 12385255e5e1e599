#pragma once

// The dialogs of a processor that nobody watches (an offline render, a test): nothing is asked and
// nothing is shown; a missing sample is still searched for, then reported.

#include "CDialogs.h"

class CNoDialogs : public CDialogs
{
public:
    bool canAsk() override { return false; }
    std::unique_ptr<CQuestion> askForFolder(const juce::String&, const juce::File&, FolderAnswer) override
    {
        return nullptr;
    }
    void showMessage(const juce::String&, const juce::String&) override {}
    void showWaitCursor(bool) override {}
};
