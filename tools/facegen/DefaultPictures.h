#pragma once

// The three pictures built into the plug-in, drawn to fit the built-in default layout.

#include <juce_graphics/juce_graphics.h>

namespace facegen
{
juce::Image makeDefaultFace();   // 593 x 242, under the built-in layout's controls
juce::Image makeDefaultButton(); // 34 x 17: normal and pressed frames
juce::Image makeDefaultMeter();  // 2 x 14: five segments with nearly transparent gaps
} // namespace facegen
