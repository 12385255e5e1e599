/*
 * Builds an MSample straight from float frames, setting the fields a loaded, non-streaming sound
 * file would set and a record that spans the whole sound. addMemorySample hands the sample to a
 * group, and rampFrames and constantSound make the frames tests usually feed in.
 */
#include "MemorySample.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<MSample> makeMemorySample(MInstrument& instrument, const MemorySound& sound)
{
    auto sample = std::make_unique<MSample>(&instrument);
    // At least one channel, so the division below never divides by zero; leftover values belong to
    // no frame, so 5 values in stereo give a length of 2.
    const auto channels = static_cast<size_t>(std::max(sound.channels, 1));
    const uint64_t length = sound.frames.size() / channels;

    sample->loaded = true;
    sample->streaming = false;
    sample->bufferFrames = 0;
    sample->mono = channels == 1;
    sample->channels = static_cast<int32_t>(channels);
    sample->soundSampleRate = sound.sampleRate;
    sample->lengthInFrames = length;
    sample->sixteenBit = sound.sixteenBit;
    if (sound.sixteenBit)
    {
        sample->frames16.reserve(sound.frames.size());
        // Each value is scaled by 32768 and clamped, so 0.5 becomes 16384 while 1.0 would give
        // 32768 and is held as 32767.
        for (float value : sound.frames)
            sample->frames16.push_back(
                static_cast<int16_t>(std::clamp(std::lround(value * 32768.0f), -32768L, 32767L)));
    }
    else
    {
        sample->framesFloat = sound.frames;
    }

    SampleRecord& r = sample->record;
    r.rootKey = 60;
    r.keyLow = 0;
    r.keyHigh = 127;
    r.velocityLow = 0;
    r.velocityHigh = 127;
    r.end = length > 0 ? length - 1 : 0;
    r.release = 100.0f;
    r.loopMode = sound.loopMode;
    r.loopStart = sound.loopStart;
    r.loopEnd = sound.loopEnd != 0 ? sound.loopEnd : r.end;
    return sample;
}

MSample& addMemorySample(MGroup& group, const MemorySound& sound)
{
    auto sample = makeMemorySample(group.instrument, sound);
    // The reference is taken before the move, because the move empties sample.
    MSample& added = *sample;
    group.addSample(std::move(sample));
    return added;
}

std::vector<float> rampFrames(int n, float step)
{
    std::vector<float> frames(static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i) * step;
    return frames;
}

MemorySound constantSound(float value, int frames)
{
    MemorySound sound;
    // At least 200 frames keep loopStart at 100 below loopEnd; with 2000 frames the loop runs from
    // 100 to 1900.
    sound.frames.assign(static_cast<size_t>(std::max(frames, 200)), value);
    sound.loopMode = loopModeLoop;
    sound.loopStart = 100;
    sound.loopEnd = sound.frames.size() - 100;
    return sound;
}
