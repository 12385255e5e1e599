#pragma once

// One mapped sample: its settings record, the values derived from them for the voices, and its
// sound: a sound source and the frames held in memory (the whole sound, or the head of a sample
// that streams from disk). Created and filled on the loading thread; read by voices on the audio
// thread and by the streaming thread through readWindow.

#include "Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MInstrument;
class MGroup;
class MSoundFile;
class MFileStream;

class MSample
{
public:
    // A sample with no sound yet; tests and tools fill its frames directly.
    explicit MSample(MInstrument* owner);

    // Creates the sound source (embedded in stream at position, or the WAV file at path), fills
    // the record from the sound and loads its frames; `loaded` tells whether it worked.
    MSample(MInstrument* owner, const std::string& path, MFileStream* stream, int64_t position);

    // Stops every voice of the instrument first: none may go on reading freed frames.
    ~MSample();

    MSample(const MSample&) = delete;
    MSample& operator=(const MSample&) = delete;

    void updateDerived();
    void frameAt(int64_t frame, float& left, float& right) const noexcept;
    void normalisePositions();

    void loadAllFrames();
    void preloadHead();
    // Reads bufferFrames frames from startFrame into dest (bufferFrames x channels values of the
    // sample's kind), wrapping through the loop; returns where the following window begins.
    uint64_t readWindow(uint64_t startFrame, void* dest);

    SampleRecord record{};

    // Derived by updateDerived; written on the message or loading thread, read by voices.
    float attackCoef = 1.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float sustainLevel = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float volumeGain = 1.0f;

    MInstrument* instrument = nullptr;
    MGroup* group = nullptr;

    bool loaded = false;
    std::unique_ptr<MSoundFile> soundFile;
    bool mono = false;
    bool streaming = false;
    bool sixteenBit = false;
    int32_t bufferFrames = 0;
    std::vector<float> framesFloat;
    std::vector<int16_t> frames16;

    // The sound's format, copied from the sound source when it opens so that the audio thread
    // reads plain values.
    uint64_t lengthInFrames = 0;
    int32_t channels = 2;
    int32_t soundSampleRate = 44100;
};
