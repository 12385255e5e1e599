#pragma once

// A RIFF/WAVE file on disk as a sound source: integer PCM of 8, 16, 24 or 32 bits, mono or stereo,
// in the plain or the extensible form, with the first "smpl" loop and the root key. The header is parsed on
// open; frames are read on demand from the "data" chunk, each read one positioned read, and converted
// through a staging buffer owned by the reading thread. Used by one thread at a time: the loading thread
// while its sample is created, then the streaming thread. Between runs of reads its descriptor stays
// open as long as the process's limit on kept descriptors allows (MKeptDescriptor); a reopen walks the
// header again only when the file has changed since it was parsed. The streaming thread's refills
// gather their reads in its MRefillBatch, which reads them together with those of other files.

#include "MFileStream.h"
#include "MKeptDescriptor.h"
#include "MRefillBatch.h"
#include "MSoundFile.h"

#include <cstdint>
#include <optional>
#include <string>

class MWaveFile : public MSoundFile
{
public:
    MWaveFile() = default;
    ~MWaveFile() override;
    MWaveFile(const MWaveFile&) = delete;
    MWaveFile& operator=(const MWaveFile&) = delete;

    bool open(const std::string& path, MFileStream* stream, int64_t position) override;
    void reopen() override;
    // Ends a run of reads; the descriptor may stay open for the next.
    void close() override;
    // Closes the descriptor too: no more reads will come.
    void closeFile() override;
    int64_t readFrames16(int16_t* dest, uint64_t frames) override;
    int64_t readFramesFloat(float* dest, uint64_t frames) override;
    void seekFrame(uint64_t frame) override;
    void expectFrames(uint64_t frame, uint64_t count) override;
    void dropExpectedFrames() override;
    bool isOpen() const override { return openFlag; }
    int32_t getSampleRate() const override { return format.sampleRate; }
    int32_t getNumChannels() const override { return format.channels; }
    uint64_t getLengthInFrames() const override { return static_cast<uint64_t>(format.length); }
    uint64_t getStoredSize() const override { return static_cast<uint64_t>(format.riffSize); }
    int32_t getBytesPerSample() const override { return format.bytesPerSample; }
    std::string getPath() const override { return path; }
    bool hasRootKey() const override { return format.hasRootKey; }
    bool hasLoop() const override { return format.hasLoop; }
    uint64_t getLoopStart() const override { return static_cast<uint64_t>(format.loopStart); }
    uint64_t getLoopEnd() const override { return static_cast<uint64_t>(format.loopEnd); }
    int32_t getRootKey() const override { return format.rootKey; }

private:
    // What the header says. A parse fills a fresh copy and keeps it only when the file is accepted,
    // so a failed reopen leaves the values of the last good parse.
    struct Format
    {
        int64_t dataStart = 0;
        int32_t sampleRate = 44100;
        int32_t channels = 2;
        bool hasRootKey = false;
        bool hasLoop = false;
        int32_t bytesPerSample = 0;
        int64_t loopStart = 0;
        int64_t loopEnd = 0;
        int64_t blockAlign = 0;
        int64_t riffSize = 0;
        int64_t length = 0;
        uint8_t rootKey = 0;
    };

    enum class ChunkWalk
    {
        asStored,    // no pad bytes, except after "inst"
        riffPadding, // a pad byte after every odd-sized chunk
    };

    // Reads the header and walks the chunks; true when "fmt " and "data" were found and fit.
    static bool parse(class HeaderCursor& file, Format& parsed, ChunkWalk walk);
    // Parses the file just opened, of this identity, and takes its format; false (and closed)
    // when it is not a sound this reads.
    bool takeFormat(const MFileStream::Identity& identity);
    // Reads bytes from the current position on; fewer at the end of the file or on an error.
    size_t readData(void* dest, size_t bytes);
    // Whether the file is the one the format was parsed from, as the batch saw it when it read
    // what this expected, or else as the system says now.
    bool unchangedSinceParsed() const;
    // The same bytes from what the batch read for this, when it read them all from that file.
    bool readExpected(void* dest, size_t bytes) const;
    template <typename Sample, typename Convert>
    int64_t readConverted(Sample* dest, uint64_t frames, Convert convert);

    MKeptDescriptor descriptor;
    int64_t readPosition = 0;
    Format format;
    // The file the format was parsed from; reopening that same file, unchanged, keeps it.
    std::optional<MFileStream::Identity> parsedFrom;
    // Set by the parse until the first frames are read: the loader's first reopen, just after
    // the file was opened and parsed, needs no look at whether it changed.
    bool parsedJustNow = false;
    // The reads expected of this pass, and whether the descriptor is held for them: it must stay
    // open until the batch has read them.
    MRefillBatch::Ticket expected;
    bool heldForExpected = false;
    bool openFlag = false;
    std::string path;
};
