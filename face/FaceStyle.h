#pragma once

// The style of the built-in face picture: its colours and the travel of its knob scales. The
// look-and-feel draws its own parts in them (knob indicators, the value bubble, the marks of the
// list labels), so that what it draws matches the picture; vornel-facegen paints the pictures
// with the same ones.

#include <juce_graphics/juce_graphics.h>

namespace face::style
{
inline const juce::Colour bodyTop{0xff34383d};
inline const juce::Colour bodyBottom{0xff1d1f22};
inline const juce::Colour strip{0xff141517};
inline const juce::Colour well{0xff0c0d0e};
inline const juce::Colour caption{0xffa9afb6};
inline const juce::Colour title{0xffe8e6e1};
inline const juce::Colour accent{0xffe39a3b};
inline const juce::Colour highlight{0x22ffffff};
inline const juce::Colour shadow{0x66000000};

// Knobs turn from 7:30 to 4:30, clockwise from 12 o'clock in radians.
inline constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.25f;
inline constexpr float knobEndAngle = juce::MathConstants<float>::pi * 2.75f;

// The cap of a knob the face picture draws, as a share of the knob's half width: the look-and-
// feel draws its indicator on it and its value arc around it.
inline constexpr float knobCapShare = 0.66f;
} // namespace face::style
