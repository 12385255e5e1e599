#pragma once

// The texts of the face's value bubble: what a knob or fader gives its target, in the unit a
// musician reads. Any thread.

#include <juce_core/juce_core.h>

namespace editor
{
// The value a knob or fader of target at position v (0 to 1) gives its setting: decibels for
// levels, milliseconds or seconds for times, hertz for the LFO rate, percent for depths and the
// reverb, semitones and cents for pitch bend (of bendRange semitones), L, C or R with a number for
// pan, and a controller's number and value. Empty for targets that set nothing.
juce::String knobValueText(int target, double v, int bendRange);
} // namespace editor
