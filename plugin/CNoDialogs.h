#pragma once

// The dialogs of a processor that nobody watches (an offline render, a test): nothing is asked and
// nothing is shown; a missing sample is still searched for, then reported.

#include "CDialogs.h"

class CNoDialogs : public CDialogs
{
public:
    bool canAsk() override { return false; }
    std::optional<juce::File> chooseFolder(const juce::String&, const juce::File&) override
    {
        return std::nullopt;
    }
    void showMessage(const juce::String&, const juce::String&) override {}
    void showWaitCursor(bool) override {}
};
