#pragma once

// A sound stored inside the instrument file as one embedded entry: a 24-byte header and the raw
// interleaved frames, already 16-bit integers or 32-bit floats. Every entry of an instrument reads
// through the instrument file's one shared read stream, which the entries of a loaded instrument
// share the ownership of. The engine's reads (readFrames) are positioned reads that leave the
// stream where it is, so that a load may read one entry's frames on a second thread while it goes
// on through the file; the reads of writeEmbedded seek and read the stream. Each entry is used by
// one thread at a time: the loading thread or the one it reads on during a load, the streaming
// thread afterwards.

#include "FilesConfig.h"
#include "MSoundFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The header of an embedded entry, stored verbatim (little-endian) right before its frames.
struct EmbeddedSoundHeader
{
    int32_t bytesPerSample; // 2: signed 16-bit integers, 4: 32-bit floats
    int32_t sampleRate;
    int32_t channels;
    int32_t reserved;
    int64_t frames;
};

static_assert(sizeof(EmbeddedSoundHeader) == files::embeddedHeaderSize);
static_assert(offsetof(EmbeddedSoundHeader, bytesPerSample) == 0);
static_assert(offsetof(EmbeddedSoundHeader, sampleRate) == 4);
static_assert(offsetof(EmbeddedSoundHeader, channels) == 8);
static_assert(offsetof(EmbeddedSoundHeader, reserved) == 12);
static_assert(offsetof(EmbeddedSoundHeader, frames) == 16);

// Where an entry at entryPosition ends in a file of fileSize bytes, its frames counted at
// bytesPerSample; -1 when its sizes are negative or it does not lie wholly inside the file. The
// one place that says whether an entry is inside its file, for the entry itself and for the
// instrument reader that steps over it.
int64_t embeddedEntryEnd(int64_t entryPosition, int32_t channels, int64_t frames, int64_t bytesPerSample,
                         int64_t fileSize);

class MEmbeddedSoundFile : public MSoundFile
{
public:
    MEmbeddedSoundFile() = default;
    // Leaves the shared stream open for the other entries that share it.
    ~MEmbeddedSoundFile() override = default;
    MEmbeddedSoundFile(const MEmbeddedSoundFile&) = delete;
    MEmbeddedSoundFile& operator=(const MEmbeddedSoundFile&) = delete;

    // Reads through a stream that its owner keeps open ...
    bool open(const std::string& path, MFileStream* stream, int64_t position) override;
    // ... or through one that it keeps open itself, with the other entries that share it.
    bool open(std::shared_ptr<MFileStream> sharedStream, int64_t position);
    void reopen() override {}
    void close() override {}
    uint64_t readFrames(uint64_t frame, uint64_t count, bool sixteenBit, void* dest) override;
    int64_t readFrames16(int16_t* dest, uint64_t frames) override;
    int64_t readFramesFloat(float* dest, uint64_t frames) override;
    void seekFrame(uint64_t frame) override;
    bool isOpen() const override { return openFlag; }
    int32_t getSampleRate() const override { return header.sampleRate; }
    int32_t getNumChannels() const override { return header.channels; }
    uint64_t getLengthInFrames() const override { return static_cast<uint64_t>(header.frames); }
    uint64_t getStoredSize() const override;
    int32_t getBytesPerSample() const override { return header.bytesPerSample; }
    std::string getPath() const override { return baseText; }
    bool hasRootKey() const override { return false; }
    bool hasLoop() const override { return false; }
    uint64_t getLoopStart() const override { return 0; }
    uint64_t getLoopEnd() const override { return 0; }
    int32_t getRootKey() const override { return 0; }

private:
    int64_t read(void* dest, uint64_t frames);
    // Where the frame lies in the file; false for a frame beyond what any file can hold.
    bool frameOffset(uint64_t frame, int64_t& offset) const;

    MFileStream* stream = nullptr;
    std::shared_ptr<MFileStream> streamOwner; // or none, when the caller keeps the stream open
    int64_t entryPosition = 0;
    bool openFlag = false;
    EmbeddedSoundHeader header{};
};
