#pragma once

// The demo instrument's face: a layout that uses every kind of control, with its control pictures
// embedded, and the face picture drawn to match it.

#include <juce_graphics/juce_graphics.h>

namespace facegen
{
struct DemoFace
{
    juce::Image picture;
    juce::String layoutXml;
};

DemoFace makeDemoFace();
} // namespace facegen
