#pragma once

// Small builders for the files the file-layer tests read: raw little-endian bytes, RIFF chunks
// for hand-made WAV files, audio whose every value tells which frame and channel it is, and
// instruments written with the instrument writer.

#include "tools/pack/InstrumentWriter.h"
#include "tools/pack/WavWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class MInstrument;

namespace testfiles
{
// Little-endian bytes appended in order.
class Bytes
{
public:
    Bytes& text(const std::string& s);   // the characters, no terminator
    Bytes& string(const std::string& s); // the characters and a zero byte
    Bytes& u8(uint8_t v);
    Bytes& u16(uint16_t v);
    Bytes& u32(uint32_t v);
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& i64(int64_t v);
    Bytes& zeros(size_t count);
    Bytes& append(const std::vector<uint8_t>& more);
    template <typename T>
    Bytes& fixed(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof value);
        return *this;
    }

    std::vector<uint8_t> data;
};

// One RIFF chunk: identifier, size and payload. No pad byte is added; sizeOverride replaces the
// size field when it is not -1.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& payload, int64_t sizeOverride = -1);

// "RIFF", size, "WAVE" and the chunks; riffSize replaces the size field when it is not -1.
std::vector<uint8_t> riffWave(const std::vector<std::vector<uint8_t>>& chunks, int64_t riffSize = -1);

// A "fmt " chunk of 16 bytes (or 20 with fmtBytes = 20) for integer PCM unless formatTag says otherwise.
std::vector<uint8_t> fmtChunk(int channels, int bitsPerSample, int blockAlign = -1, int fmtBytes = 16,
                              int formatTag = 1, int sampleRate = 44100);

// A "smpl" chunk with the root key and loops given as (start, stored end) pairs.
std::vector<uint8_t> smplChunk(uint8_t rootKey, const std::vector<std::pair<uint32_t, uint32_t>>& loops);

// Frame f, channel c of a ramp holds f + 1 on channel 0 and -(f + 1) on channel 1, wrapping within
// the 16-bit range; so every 16-bit value read back tells where it came from. Wider samples carry
// the same value in their top 16 bits (16, 24 or 32 bits).
int32_t rampValue(uint64_t frame, int channel);
pack::WavAudio rampAudio(uint64_t frames, int channels, int bitsPerSample = 16);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// The position of the first occurrence of text in bytes, or -1.
int64_t find(const std::vector<uint8_t>& bytes, const std::string& text);

// An instrument description of one group per entry of groupSamples, each sample playing the
// given WAV file with the record the player would give it.
pack::InstrumentDescription instrumentOf(const std::vector<std::vector<std::string>>& groupSamples,
                                         bool embedded = false, bool sixteenBit = true);

// How many of the instrument's samples play audio embedded in its file, which they keep open.
int embeddedSampleCount(const MInstrument& instrument);
} // namespace testfiles
