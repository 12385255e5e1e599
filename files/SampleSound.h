#pragma once

// Samples made from a sound: a WAV file on disk, an entry embedded in an instrument file, or another
// sound source the caller has opened. The sample's record is filled from the sound (its length,
// its loop and root key, the default envelope), and the sound becomes the sample's frame source.
// Loading thread.

#include <cstdint>
#include <memory>
#include <string>

class MInstrument;
class MSample;
class MFileStream;
class MSoundFile;

enum class SampleFrames
{
    loadNow,
    loadLater, // the instrument reader shares them between samples once the record is read
};

// The sample is always made; with loadNow its frames are loaded too and `loaded` tells whether
// all of it worked; with loadLater `loaded` tells whether the sound opened, and the frames come
// from readFrames once the record is final.
std::unique_ptr<MSample> sampleFromWave(MInstrument& owner, const std::string& path,
                                        SampleFrames frames = SampleFrames::loadNow);
// The entry at position of an instrument file that stream reads; the sample keeps the stream open
// for as long as it lives.
std::unique_ptr<MSample> sampleFromEmbedded(MInstrument& owner, std::shared_ptr<MFileStream> stream,
                                            int64_t position, SampleFrames frames = SampleFrames::loadNow);
// A sound the caller has opened (a sound file that another reader decodes); the sample reads its
// frames from it as from a WAV file.
std::unique_ptr<MSample> sampleFromSound(MInstrument& owner, std::unique_ptr<MSoundFile> sound,
                                         SampleFrames frames = SampleFrames::loadNow);
