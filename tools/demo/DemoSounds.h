#pragma once

// The demo instrument's sounds, synthesised so that the project ships no recorded audio: sustained
// additive tones with a seamless loop, and plucked strings.

#include "tools/pack/WavWriter.h"

namespace demo
{
inline constexpr int sampleRate = 44100;

struct Tone
{
    pack::WavAudio audio;
    float fineTune = 0.0f; // cents that bring the looped pitch back to the key's pitch
};

// A tone at a MIDI key: a short bright onset, then a steady one-second loop of whole cycles.
// Bright tones carry more and stronger harmonics.
Tone sustainedTone(int key, bool bright);

// A plucked string at a MIDI key; variation picks the excitation and the damping.
Tone pluckedString(int key, int variation);
} // namespace demo
