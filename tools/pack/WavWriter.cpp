/*
 * Builds WAVE files in memory, writing every number low byte first regardless of the machine's
 * order. headerFor lays out the RIFF header, the "fmt " chunk, an optional "smpl" chunk and the
 * header of the data chunk. wavHeader returns only that header, for callers that supply the frames
 * themselves. encodeWav appends the samples and a pad byte, and writeWav saves the result.
 * writableFormat guards both entry points, and pcmValue turns values from -1 to 1 into integers.
 */
#include "WavWriter.h"

#include "files/MFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pack
{
namespace
{
// Only the low 16 bits of v are written.
void putU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Copies exactly four characters and no terminator.
void putId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}
} // namespace

int32_t pcmValue(double x, int32_t bitsPerSample)
{
    // full is 2 to the power bits-1. For 16 bits it is 32768, so x = 1.0 rounds to 32768 and is
    // clamped to 32767, while -1.0 gives -32768.
    const double full = std::ldexp(1.0, bitsPerSample - 1);
    return static_cast<int32_t>(std::clamp(std::round(x * full), -full, full - 1.0));
}

namespace
{
bool writableFormat(const WavAudio& format)
{
    return (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 24 ||
            format.bitsPerSample == 32);
}

std::vector<uint8_t> headerFor(const WavAudio& format, uint64_t dataBytes)
{
    // Bytes per frame; stereo 24-bit gives 6.
    const auto blockAlign = static_cast<uint32_t>(format.channels * (format.bitsPerSample / 8));
    // The 8-byte chunk header, 36 fixed bytes and 24 per loop; two loops make 92. A root key alone
    // also brings in the chunk.
    const uint64_t smplBytes =
        format.rootKey.has_value() || !format.loops.empty() ? 8 + 36 + 24 * format.loops.size() : 0;
    // "WAVE", the fmt chunk, the smpl chunk, the data header, the data and its pad. For three
    // 16-bit mono values this is 4+24+0+8+6 = 42.
    const uint64_t riffSize = 4 + (8 + 16) + smplBytes + 8 + dataBytes + dataBytes % 2;
    // An empty result means the size would not fit the 32-bit RIFF size field.
    if (riffSize > UINT32_MAX)
        return {};

    std::vector<uint8_t> out;
    putId(out, "RIFF");
    putU32(out, static_cast<uint32_t>(riffSize));
    putId(out, "WAVE");

    putId(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, static_cast<uint32_t>(format.channels));
    putU32(out, static_cast<uint32_t>(format.sampleRate));
    putU32(out, static_cast<uint32_t>(format.sampleRate) * blockAlign);
    putU16(out, blockAlign);
    putU16(out, static_cast<uint32_t>(format.bitsPerSample));

    // The loop chunk comes first: data last keeps its pad byte at the very end of the file.
    if (smplBytes != 0)
    {
        putId(out, "smpl");
        putU32(out, static_cast<uint32_t>(36 + 24 * format.loops.size()));
        putU32(out, 0); // manufacturer
        putU32(out, 0); // product
        // The sample period in nanoseconds, truncated; 44100 Hz gives 22675.
        putU32(out, format.sampleRate > 0 ? static_cast<uint32_t>(1000000000.0 / format.sampleRate) : 0);
        putU32(out, format.rootKey.value_or(60));
        putU32(out, 0); // pitch fraction
        putU32(out, 0); // SMPTE format
        putU32(out, 0); // SMPTE offset
        putU32(out, static_cast<uint32_t>(format.loops.size()));
        putU32(out, 0); // sampler data
        for (size_t i = 0; i < format.loops.size(); ++i)
        {
            putU32(out, static_cast<uint32_t>(i)); // cue point id
            putU32(out, 0);                        // forward loop
            putU32(out, format.loops[i].start);
            putU32(out, format.loops[i].end);
            putU32(out, 0); // fraction
            putU32(out, 0); // play count: forever
        }
    }

    putId(out, "data");
    // The size stated for the data chunk leaves out the pad byte, which riffSize counts.
    putU32(out, static_cast<uint32_t>(dataBytes));
    return out;
}
} // namespace

std::vector<uint8_t> wavHeader(const WavAudio& format, uint64_t frames)
{
    if (!writableFormat(format) || frames > UINT32_MAX)
        return {};
    // frames is at most UINT32_MAX and a frame at most 8 bytes, so the product fits in 64 bits.
    return headerFor(format, frames * static_cast<uint64_t>(format.channels * (format.bitsPerSample / 8)));
}

std::vector<uint8_t> encodeWav(const WavAudio& audio)
{
    if (!writableFormat(audio))
        return {};
    const int32_t bytesPerSample = audio.bitsPerSample / 8;
    std::vector<uint8_t> out = headerFor(audio, audio.samples.size() * static_cast<uint64_t>(bytesPerSample));
    if (out.empty())
        return {};
    for (const int32_t value : audio.samples)
    {
        // 8-bit values are shifted up, so -128 becomes 0 and 127 becomes 255. Wider values are
        // written as their low bytes in two's complement, so 24-bit -1 becomes FF FF FF.
        const auto v = static_cast<uint32_t>(audio.bitsPerSample == 8 ? value + 128 : value);
        for (int32_t b = 0; b < bytesPerSample; ++b)
            out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
    // The size can be odd only with 8-bit values and an odd number of them.
    if (audio.samples.size() * static_cast<size_t>(bytesPerSample) % 2 != 0)
        out.push_back(0); // RIFF pads chunks to even sizes
    return out;
}

bool writeWav(const std::string& path, const WavAudio& audio)
{
    const std::vector<uint8_t> bytes = encodeWav(audio);
    MFileStream out;
    // Encoding comes first, so a format that cannot be written creates no file.
    if (bytes.empty() || !out.open(path, MFileStream::Mode::write))
        return false;
    // True only when every byte was written.
    return out.write(bytes.data(), bytes.size()) == bytes.size();
}
} // namespace pack
