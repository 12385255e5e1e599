#pragma once

// What a face control stands for, read from the properties the face keeps on it: its target id
// ("2") and its group mask ("9"). Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace binding
{
// The control's target id: its number, or a text that reads as exactly that number; nothing
// when the property is absent or is some other text.
std::optional<int> numericTargetOf(const juce::Component& control);

// The control's group mask as text; empty when it has none.
juce::String groupMaskOf(const juce::Component& control);
} // namespace binding
