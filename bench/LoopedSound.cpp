/*
 * Makes the two-second stereo test tone and turns it into a looped in-memory sample of an
 * instrument. makeLoopedSound fills the two channels, then loopedStereoSample interleaves them
 * into the sample's 16-bit frames and sets its key, velocity and loop record.
 */
#include "LoopedSound.h"

#include "engine/MInstrument.h"
#include "engine/MSample.h"

#include <cmath>
#include <numbers>

namespace bench
{
LoopedSound makeLoopedSound()
{
    LoopedSound sound;
    sound.left.resize(LoopedSound::frames);
    sound.right.resize(LoopedSound::frames);
    for (size_t i = 0; i < sound.left.size(); ++i)
    {
        // The angle per hertz at frame i, so multiplying by a frequency gives that tone's angle;
        // frame 44100 is one second, 2π.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / LoopedSound::sampleRate;
        // An amplitude of 8000 keeps each channel near a quarter of the 16-bit range; left is 220
        // Hz and right is 330 Hz, so the two channels differ.
        sound.left[i] = static_cast<int16_t>(8000.0 * std::sin(220.0 * phase));
        sound.right[i] = static_cast<int16_t>(8000.0 * std::sin(330.0 * phase));
    }
    return sound;
}

std::unique_ptr<MSample> loopedStereoSample(MInstrument& instrument, const LoopedSound& sound)
{
    auto sample = std::make_unique<MSample>(&instrument);
    sample->loaded = true;
    sample->streaming = false;
    sample->mono = false;
    sample->channels = 2;
    sample->sixteenBit = true;
    sample->soundSampleRate = LoopedSound::sampleRate;
    sample->lengthInFrames = LoopedSound::frames;
    // Frames are interleaved as left, right pairs: 88200 frames give 176400 values.
    sample->frames16.resize(2 * sound.left.size());
    for (size_t i = 0; i < sound.left.size(); ++i)
    {
        sample->frames16[2 * i] = sound.left[i];
        sample->frames16[2 * i + 1] = sound.right[i];
    }

    SampleRecord& r = sample->record;
    r.rootKey = LoopedSound::rootKey;
    r.keyHigh = 127;
    r.velocityHigh = 127;
    r.loopMode = loopModeLoop;
    // end is the index of the last frame, 88199.
    r.end = LoopedSound::frames - 1;
    r.loopStart = LoopedSound::loopStart;
    r.loopEnd = LoopedSound::loopEnd;
    r.release = 100.0f;
    return sample;
}
} // namespace bench
