#pragma once

// Builds samples whose sound lives only in memory, so that engine tests need no sound file.

#include "engine/MSample.h"

#include <cstdint>
#include <memory>
#include <vector>

class MGroup;
class MInstrument;

struct MemorySound
{
    std::vector<float> frames; // interleaved when stereo
    int32_t channels = 1;
    int32_t sampleRate = 44100;
    bool sixteenBit = false; // held as 16-bit integers: each value x 32768, rounded and clamped

    int32_t loopMode = loopModeNone;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0; // 0: the last frame, as for a sound without a loop
};

// A sample as a sound file would give it (end = last frame, release 100 ms), answering every key
// and velocity at root key 60. Tests change its record before adding it to a group.
std::unique_ptr<MSample> makeMemorySample(MInstrument& instrument, const MemorySound& sound);

// Adds a memory sample to the group and returns it.
MSample& addMemorySample(MGroup& group, const MemorySound& sound);

// Frames of one channel at a constant value, looped from frame 100 to 100 before the end, so
// that a voice sounds at that value for as long as its note is held.
MemorySound constantSound(float value, int frames = 2000);

// n frames of one channel holding 0, 1, 2 ... scaled by step.
std::vector<float> rampFrames(int n, float step);
