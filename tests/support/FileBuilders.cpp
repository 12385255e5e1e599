/*
 * Builds test files byte by byte. Bytes appends text and little-endian integers. chunk, riffWave,
 * fmtChunk and smplChunk wrap payloads into RIFF WAVE pieces, and their size overrides let a
 * header claim a length that differs from its contents. rampAudio fills a WavAudio with a
 * repeating ramp, and readFile and writeFile move bytes through MFileStream. instrumentOf turns
 * lists of WAV paths into an instrument description, and embeddedSampleCount counts the loaded
 * samples that are backed by embedded audio.
 */
#include "FileBuilders.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/MEmbeddedSoundFile.h"
#include "files/MFileStream.h"

#include <algorithm>

namespace testfiles
{
Bytes& Bytes::text(const std::string& s)
{
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}

// Writes the text followed by a zero byte, giving a NUL-terminated string.
Bytes& Bytes::string(const std::string& s)
{
    text(s);
    return u8(0);
}

Bytes& Bytes::u8(uint8_t v)
{
    data.push_back(v);
    return *this;
}

// Low byte first: 0x1234 is written as 0x34, then 0x12.
Bytes& Bytes::u16(uint16_t v)
{
    u8(static_cast<uint8_t>(v));
    return u8(static_cast<uint8_t>(v >> 8));
}

Bytes& Bytes::u32(uint32_t v)
{
    u16(static_cast<uint16_t>(v));
    return u16(static_cast<uint16_t>(v >> 16));
}

Bytes& Bytes::i64(int64_t v)
{
    u32(static_cast<uint32_t>(v));
    // Converting to unsigned before the shift makes the upper half of a negative value well
    // defined: -1 writes eight 0xFF bytes.
    return u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

Bytes& Bytes::zeros(size_t count)
{
    data.insert(data.end(), count, 0);
    return *this;
}

Bytes& Bytes::append(const std::vector<uint8_t>& more)
{
    data.insert(data.end(), more.begin(), more.end());
    return *this;
}

std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& payload, int64_t sizeOverride)
{
    Bytes b;
    // Exactly four characters are copied from id, so it must point to at least four.
    b.text(std::string(id, 4));
    // A negative sizeOverride writes the real payload length; any other value is written as is,
    // whatever bytes follow.
    b.u32(static_cast<uint32_t>(sizeOverride >= 0 ? sizeOverride : static_cast<int64_t>(payload.size())));
    return b.append(payload).data;
}

std::vector<uint8_t> riffWave(const std::vector<std::vector<uint8_t>>& chunks, int64_t riffSize)
{
    Bytes body;
    body.text("WAVE");
    for (const auto& c : chunks)
        body.append(c);
    Bytes b;
    b.text("RIFF").u32(
        static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(body.data.size())));
    return b.append(body.data).data;
}

std::vector<uint8_t> fmtChunk(int channels, int bitsPerSample, int blockAlign, int fmtBytes, int formatTag,
                              int sampleRate)
{
    // A negative blockAlign is derived instead: 2 channels at 16 bits give 4.
    const int align = blockAlign >= 0 ? blockAlign : channels * bitsPerSample / 8;
    Bytes b;
    b.u16(static_cast<uint16_t>(formatTag))
        .u16(static_cast<uint16_t>(channels))
        .u32(static_cast<uint32_t>(sampleRate))
        .u32(static_cast<uint32_t>(sampleRate * align))
        .u16(static_cast<uint16_t>(align))
        .u16(static_cast<uint16_t>(bitsPerSample));
    // A fmtBytes above 16 pads the chunk with zeros; smaller values still leave the 16 standard
    // bytes.
    b.zeros(static_cast<size_t>(std::max(fmtBytes - 16, 0)));
    return chunk("fmt ", b.data);
}

std::vector<uint8_t> smplChunk(uint8_t rootKey, const std::vector<std::pair<uint32_t, uint32_t>>& loops)
{
    Bytes b;
    // The eighth field of the header carries the loop count; each loop then takes six fields, with
    // start third and end fourth.
    b.u32(0)
        .u32(0)
        .u32(22675)
        .u32(rootKey)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(static_cast<uint32_t>(loops.size()))
        .u32(0);
    for (const auto& [start, end] : loops)
        b.u32(0).u32(0).u32(start).u32(end).u32(0).u32(0);
    return chunk("smpl", b.data);
}

int32_t rampValue(uint64_t frame, int channel)
{
    // The magnitude runs from 1 to 32767 and then repeats: frame 32766 gives 32767 and frame 32767
    // gives 1. Every channel other than 0 gets the negative.
    const auto magnitude = static_cast<int32_t>(frame % 32767 + 1);
    return channel == 0 ? magnitude : -magnitude;
}

pack::WavAudio rampAudio(uint64_t frames, int channels, int bitsPerSample)
{
    pack::WavAudio audio;
    audio.channels = channels;
    audio.bitsPerSample = bitsPerSample;
    for (uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            audio.samples.push_back(rampValue(f, c) * (bitsPerSample > 16 ? 1 << (bitsPerSample - 16) : 1));
    return audio;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    MFileStream out;
    // Succeeds only when the file opens and every byte is written.
    return out.open(path, MFileStream::Mode::write) && out.write(bytes.data(), bytes.size()) == bytes.size();
}

std::vector<uint8_t> readFile(const std::string& path)
{
    MFileStream in;
    if (!in.open(path))
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(in.size()));
    // The buffer is sized to the file, then cut to what read returned, so a short read leaves no
    // trailing zeros.
    bytes.resize(in.read(bytes.data(), bytes.size()));
    return bytes;
}

int64_t find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    const auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    // Returns -1 when the text is absent; an empty text matches at offset 0.
    return found == bytes.end() ? -1 : static_cast<int64_t>(found - bytes.begin());
}

pack::InstrumentDescription instrumentOf(const std::vector<std::vector<std::string>>& groupSamples,
                                         bool embedded, bool sixteenBit)
{
    pack::InstrumentDescription instrument;
    instrument.name = "Test Instrument";
    instrument.vendor = "Test Vendor";
    instrument.audioEmbedded = embedded;
    instrument.record.sixteenBit = instrument.record.storedSixteenBit = sixteenBit ? 1 : 0;
    int number = 0;
    for (const auto& wavPaths : groupSamples)
    {
        // Groups are numbered from 1: Group 1, Group 2, and so on.
        pack::GroupEntry group{"Group " + std::to_string(++number), pack::defaultGroupRecord(), {}};
        for (const std::string& wav : wavPaths)
        {
            pack::SampleEntry sample{wav, {}};
            // The sample record is filled from the WAV file itself.
            pack::sampleRecordForSound(wav, sample.record);
            group.samples.push_back(sample);
        }
        instrument.groups.push_back(group);
    }
    return instrument;
}

int embeddedSampleCount(const MInstrument& instrument)
{
    int count = 0;
    for (const auto& group : instrument.groups)
        for (const auto& sample : group->samples)
            count += dynamic_cast<const MEmbeddedSoundFile*>(sample->soundFile.get()) != nullptr ? 1 : 0;
    return count;
}
} // namespace testfiles
