#pragma once

// The items of a face combo box, by the box's target id. Item i stands for the stored setting
// value i - 1. Any thread.

#include <juce_core/juce_core.h>

namespace face
{
// Empty for a target id that has no list.
juce::StringArray comboItemsForTarget(int targetId);
} // namespace face
