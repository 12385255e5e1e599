#pragma once

// Fixed limits and choices of the SFZ import, in one place.

#include <cstddef>
#include <cstdint>

namespace sfz
{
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
// Velocities that SFZ plays this far or further below full level are quiet; the velocity fit does
// not follow them below it (at full tracking, velocities under 23), so that a plain library's
// regions need no more than one sample each.
inline constexpr double velocityFitFloorDb = -30.0;
// How far an imported sample's level may stray from what SFZ gives it at any velocity above that.
inline constexpr double velocityFitToleranceDb = 1.0;
// The level of an imported instrument. Another SFZ player, with its volume controller at its start
// value of 100, plays a full-scale sine in the middle at this level: a 0.5 sine (-9.03 dB RMS) came
// out at -20.54 dB RMS on each channel, at every key and at velocity 127. This player plays the
// sine at full scale on both channels, and moves panned regions to that player's equal-power law.
inline constexpr float sfzReferenceLevelDb = -11.5f;
} // namespace sfz
