#pragma once

// Fixed names, limits and choices of vornel-pack, in one place.

namespace pack
{
// An unpacked instrument: its description, layout and face picture beside the WAV files.
inline constexpr const char* descriptionFileName = "instrument.txt";
inline constexpr const char* layoutFileName = "layout.xml";
inline constexpr const char* faceFileStem = "face";
// Embedded audio whose stored key gives no usable file name is written here, numbered.
inline constexpr const char* unnamedSoundStem = "samples/sound-";
} // namespace pack
