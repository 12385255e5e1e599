#pragma once

// The sounds a sample library ships, as sound sources for the instrument writer: WAV files the
// player reads from disk itself go through its own reader, so that embedded audio is what the
// player would read; every other file (float WAV, AIFF, FLAC, Ogg Vorbis and the rest libsndfile
// reads) is decoded by libsndfile, and the player can only have it embedded. Mono and stereo only.
// One thread at a time; the file is open only between open and close.

#include "files/MSoundFile.h"

#include <memory>
#include <string>

struct sf_private_tag;

namespace sfz
{
class SndfileSound : public MSoundFile
{
public:
    SndfileSound() = default;
    ~SndfileSound() override;
    SndfileSound(const SndfileSound&) = delete;
    SndfileSound& operator=(const SndfileSound&) = delete;

    bool open(const std::string& path, MFileStream* stream, int64_t position) override;
    void reopen() override;
    void close() override;
    int64_t readFrames16(int16_t* dest, uint64_t frames) override;
    int64_t readFramesFloat(float* dest, uint64_t frames) override;
    void seekFrame(uint64_t frame) override;
    bool isOpen() const override { return file != nullptr; }
    int32_t getSampleRate() const override { return sampleRate; }
    int32_t getNumChannels() const override { return channels; }
    uint64_t getLengthInFrames() const override { return frames; }
    uint64_t getStoredSize() const override { return storedSize; }
    // 1 to 4 for integer PCM, 4 for float, 8 for double; 2 for compressed formats, which decode
    // to no more than 16-bit detail.
    int32_t getBytesPerSample() const override { return bytesPerSample; }
    std::string getPath() const override { return path; }
    bool hasRootKey() const override { return rootKeyKnown; }
    bool hasLoop() const override { return loopKnown; }
    uint64_t getLoopStart() const override { return loopStart; }
    uint64_t getLoopEnd() const override { return loopEnd; }
    int32_t getRootKey() const override { return rootKey; }

private:
    sf_private_tag* file = nullptr; // libsndfile's SNDFILE
    std::string path;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    uint64_t frames = 0;
    uint64_t storedSize = 0;
    int32_t bytesPerSample = 0;
    bool rootKeyKnown = false;
    bool loopKnown = false;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0; // one past the loop's last frame
    int32_t rootKey = 0;
};

// Whether the file at path holds audio that only embedding makes playable: a sound the player
// does not read from disk (it reads WAV files of integer PCM, mono or stereo) but libsndfile does.
bool needsEmbedding(const std::string& path);

// The file at path opened as a sound source: by the player's own reader when it reads it, else
// by libsndfile. Null when neither can read it as mono or stereo audio.
std::unique_ptr<MSoundFile> openSampleSound(const std::string& path);
} // namespace sfz
