#pragma once

// Keeps the face's layout messages while the editor builds the face with the instrument held, so
// that they are shown afterwards: a modal box must never keep a load waiting. Message thread.

#include "face/LayoutMessageBox.h"

#include <utility>
#include <vector>

class LayoutMessageQueue : public LayoutMessageBox
{
public:
    void show(const juce::String& title, const juce::String& message) override
    {
        waiting.emplace_back(title, message);
    }

    // The messages kept since the last call, oldest first.
    std::vector<std::pair<juce::String, juce::String>> take() { return std::exchange(waiting, {}); }

private:
    std::vector<std::pair<juce::String, juce::String>> waiting;
};
