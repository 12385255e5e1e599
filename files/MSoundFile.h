#pragma once

// The abstract source of a sample's frames: a WAV file on disk (MWaveFile) or an entry embedded in
// the instrument file (MEmbeddedSoundFile). Frames are interleaved, one value per channel. It is
// the engine's frame source for the sample that plays it.
// A sound source is used by one thread at a time: the loading thread while its sample is created,
// the streaming thread afterwards.

#include "engine/MFrameSource.h"

#include <cstdint>
#include <string>

class MFileStream;

class MSoundFile : public MFrameSource
{
public:
    ~MSoundFile() override = default;

    // The engine's frame source: open, close, the channel count and a seek followed by a read.
    bool beginReads() override;
    void endReads(bool moreReadsFollow) override;
    int32_t channelCount() const override;
    uint64_t readFrames(uint64_t frame, uint64_t count, bool sixteenBit, void* dest) override;

    virtual bool open(const std::string& path, MFileStream* stream, int64_t position) = 0;
    virtual void reopen() = 0;
    virtual void close() = 0;
    // Gives back what a closed source may keep open for its next reads.
    virtual void closeFile() {}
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
