#pragma once

// The abstract source of a sample's frames: a WAV file on disk (MWaveFile) or an entry embedded in
// the instrument file (MEmbeddedSoundFile). Frames are interleaved, one value per channel.
// A sound source is used by one thread at a time: the loading thread while its sample is created,
// the streaming thread afterwards.

#include <cstdint>
#include <string>

class MFileStream;

class MSoundFile
{
public:
    virtual ~MSoundFile() = default;

    virtual bool open(const std::string& path, MFileStream* stream, int64_t position) = 0;
    virtual void reopen() = 0;
    virtual void close() = 0;
    // Writes the sound as one embedded entry (header and frames) of 2 or 4 bytes per sample. False
    // when the sound cannot be opened, delivers fewer frames than it says it holds, or cannot be
    // written: the entry is then not whole.
    virtual bool writeEmbedded(MFileStream& out, int32_t bytesPerSample);
    virtual int64_t readFrames16(int16_t* dest, uint64_t frames) = 0;
    virtual int64_t readFramesFloat(float* dest, uint64_t frames) = 0;
    virtual void seekFrame(uint64_t frame) = 0;
    virtual bool isOpen() const = 0;
    virtual int32_t getSampleRate() const = 0;
    virtual int32_t getNumChannels() const = 0;
    virtual uint64_t getLengthInFrames() const = 0;
    virtual uint64_t getStoredSize() const = 0;
    virtual int32_t getBytesPerSample() const = 0;
    virtual std::string getPath() const = 0;
    virtual std::string getFileName();
    virtual bool hasRootKey() const = 0;
    virtual bool hasLoop() const = 0;
    virtual uint64_t getLoopStart() const = 0;
    virtual uint64_t getLoopEnd() const = 0;
    virtual int32_t getRootKey() const = 0;

protected:
    std::string baseText;
};
