#pragma once

// The looped stereo 16-bit sound the in-memory cases play, and the keys they play it on. Vornel's
// sample and the SoundFont written for fluidsynth are both made from it, so that the two render
// the same frames.

#include <cstdint>
#include <memory>
#include <vector>

class MInstrument;
class MSample;

namespace bench
{
struct LoopedSound
{
    static constexpr int frames = 88200;
    static constexpr int sampleRate = 44100;
    static constexpr int rootKey = 60;
    static constexpr int loopStart = 1000;
    static constexpr int loopEnd = frames - 1000;

    std::vector<int16_t> left;
    std::vector<int16_t> right;
};

LoopedSound makeLoopedSound();

// The sound as a sample of the instrument, looped, on every key and velocity.
std::unique_ptr<MSample> loopedStereoSample(MInstrument& instrument, const LoopedSound& sound);

// The key of the index-th sustained note: keys around the root, so that nearly every voice reads
// between frames.
inline int sustainedKey(int index)
{
    return 36 + index % 61;
}
} // namespace bench
