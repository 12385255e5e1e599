/*
 * Builds samples from sounds. Each entry point makes or takes the sound and asks whether it
 * opened, and sampleFrom builds the sample from that. When the sound opened, its length, channels,
 * rate, loop and root key go into the sample's record. The frames are then either left for later
 * with the run of reads closed, or loaded now as a streaming head or in full. A sound that failed
 * to open still becomes the sample's source, with only its channel count taken.
 */
#include "SampleSound.h"

#include "FilesConfig.h"
#include "MEmbeddedSoundFile.h"
#include "MWaveFile.h"

#include "engine/MSample.h"

namespace
{
// Fills the sample's record and format from its sound, which has just opened.
void takeOverSound(MSample& sample, const MSoundFile& sound)
{
    sample.lengthInFrames = sound.getLengthInFrames();
    sample.channels = sound.getNumChannels();
    sample.soundSampleRate = sound.getSampleRate();

    SampleRecord& r = sample.record;
    // The end is the last frame's index: a 1000-frame sound gives 999. Without a loop, loopEnd is
    // set there too.
    r.end = sample.lengthInFrames - 1;
    r.loopMode = loopModeNone;
    r.attack = 0.0f;
    r.decay = 0.0f;
    r.sustain = 0.0f;
    r.release = files::defaultSampleRelease;
    if (sound.hasLoop())
    {
        r.loopStart = sound.getLoopStart();
        r.loopEnd = sound.getLoopEnd();
        r.loopMode = loopModeLoop;
    }
    else
    {
        r.loopEnd = r.end;
    }
    if (sound.hasRootKey())
        r.rootKey = static_cast<int8_t>(sound.getRootKey());
}

std::unique_ptr<MSample> sampleFrom(MInstrument& owner, std::unique_ptr<MSoundFile> sound, bool opened,
                                    SampleFrames frames)
{
    auto sample = std::make_unique<MSample>(&owner);
    if (opened)
    {
        takeOverSound(*sample, *sound);
        // This ends the run of reads before the sound is stored; the frames are read later.
        if (frames == SampleFrames::loadLater)
            sound->close();
        sample->soundFile = std::move(sound);
        if (frames == SampleFrames::loadLater)
        {
            // With loadLater, loaded only means the sound opened.
            sample->loaded = true;
        }
        else
        {
            if (sample->streaming)
                sample->preloadHead();
            else
                sample->loadAllFrames();
            // Frames that could not be allocated make a sample that cannot play.
            const size_t held = sample->sixteenBit ? sample->frames16.size() : sample->framesFloat.size();
            // A stereo sample holding 1000 frames needs 2000 values; a shorter vector means the
            // allocation failed.
            sample->loaded = held == sample->heldFrameCount() * static_cast<uint64_t>(sample->channels);
        }
        // Derived values are only computed for a sample that can play.
        if (sample->loaded)
            sample->updateDerived();
    }
    else
    {
        // The channel count is still taken, so that mono below is set from the sound even when it
        // failed to open.
        sample->channels = sound->getNumChannels();
        sample->soundFile = std::move(sound);
    }
    sample->mono = sample->channels == 1;
    return sample;
}
} // namespace

std::unique_ptr<MSample> sampleFromWave(MInstrument& owner, const std::string& path, SampleFrames frames)
{
    auto sound = std::make_unique<MWaveFile>();
    // A null stream at position 0 makes the wave file open the file at the given path itself.
    const bool opened = sound->open(path, nullptr, 0);
    return sampleFrom(owner, std::move(sound), opened, frames);
}

std::unique_ptr<MSample> sampleFromEmbedded(MInstrument& owner, std::shared_ptr<MFileStream> stream,
                                            int64_t position, SampleFrames frames)
{
    auto sound = std::make_unique<MEmbeddedSoundFile>();
    const bool opened = sound->open(std::move(stream), position);
    return sampleFrom(owner, std::move(sound), opened, frames);
}

std::unique_ptr<MSample> sampleFromSound(MInstrument& owner, std::unique_ptr<MSoundFile> sound,
                                         SampleFrames frames)
{
    // The caller opened the sound, so its open state is read rather than opening it again.
    const bool opened = sound->isOpen();
    return sampleFrom(owner, std::move(sound), opened, frames);
}
