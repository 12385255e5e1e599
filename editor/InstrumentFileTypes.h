#pragma once

// The files the editor opens as instruments: through the "Open Instrument" and "Load Instrument"
// choosers and when dropped on the window. One list, so that a new kind of instrument file is
// added in one place. Any thread.

#include <juce_core/juce_core.h>

#include <array>

namespace editor
{
// Extensions of instrument files, with their dot, in lower case: the player's own, and SFZ files,
// which it plays as it finds them.
inline constexpr std::array<const char*, 2> instrumentExtensions{".vrq", ".sfz"};

// The choosers' wildcard patterns for those files: "*.vrq;*.sfz".
juce::String instrumentFilePatterns();

// Whether the file's extension is one of them, in any case.
bool isInstrumentFile(const juce::File& file);
} // namespace editor
