#pragma once

// The three pictures built into the plug-in: the face of the built-in layout, the picture of an
// image button whose image the layout does not define, and the picture of a meter without one.
// Message thread only.

#include <juce_graphics/juce_graphics.h>

namespace face
{
juce::Image defaultFaceImage();   // 593 x 242
juce::Image defaultButtonImage(); // 34 x 17: normal and pressed frames side by side
juce::Image defaultMeterImage();  // 2 x 14: five segments
} // namespace face
