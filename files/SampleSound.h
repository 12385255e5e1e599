#pragma once

// Samples made from a sound: a WAV file on disk, or an entry embedded in an instrument file. The
// sample's record is filled from the sound (its length, its loop and root key, the default
// envelope), and the sound becomes the sample's frame source. Loading thread.

#include <cstdint>
#include <memory>
#include <string>

class MInstrument;
class MSample;
class MFileStream;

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
