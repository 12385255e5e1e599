#pragma once

// Fixed names, limits and choices of vornel-pack, in one place.

#include <cstddef>
#include <cstdint>

namespace pack
{
// An unpacked instrument: its description, layout and face picture beside the WAV files.
inline constexpr const char* descriptionFileName = "instrument.txt";
inline constexpr const char* layoutFileName = "layout.xml";
inline constexpr const char* faceFileStem = "face";
// Embedded audio whose stored key gives no usable file name is written here, numbered.
inline constexpr const char* unnamedSoundStem = "samples/sound-";

// SFZ import.
inline constexpr int maxIncludeDepth = 32;
// $NAME values that name other $NAMEs: how deep they may nest, and how long a line may grow.
inline constexpr int maxDefineDepth = 32;
inline constexpr size_t maxSubstitutedLineBytes = size_t{1} << 20;
// Far beyond the largest libraries, so that an SFZ file whose includes multiply (each file
// including the next twice) fails at once: the files read, each time one is read, their text
// together, and the regions made.
inline constexpr int maxSfzFileReads = 20000;
inline constexpr int64_t maxSfzTextBytes = int64_t{128} << 20;
inline constexpr size_t maxSfzRegions = 100000;
// Voices of an imported instrument unless its <global> header sets polyphony: layered and
// released notes need more than a hand-made instrument's 32.
inline constexpr int32_t importPolyphony = 64;
// An ampeg_sustain of 0 % as a level in dB: far below what 24-bit audio can hold.
inline constexpr float silentSustainDb = -144.0f;
// A decay of 0 s falls to the sustain level at once; the envelope needs a time above 0 for that
// (0 holds the level at full).
inline constexpr float instantDecayMs = 0.01f;
// The amp_veltrack the velocity curve is fitted to when no region gives one.
inline constexpr float defaultVelocityTrack = 100.0f;
// SFZ's velocity-to-gain curve at full tracking: gain = (velocity / 127)^2.
inline constexpr double sfzVelocityCurveDb = 40.0;
// Below this a level difference is inaudible; the curve fit ignores it.
inline constexpr double velocityFitFloorDb = -60.0;
} // namespace pack
