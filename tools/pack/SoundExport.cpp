/*
 * Writes one embedded sound as a WAV file in at most two passes over its frames in the instrument
 * file. For float sounds, the first pass finds the narrowest integer width (16, 24 or 32 bits) at
 * which every value converts back to the identical float, and the second pass writes each value as
 * PCM of that width. 16-bit sounds skip the first pass and have their bytes copied unchanged. Both
 * passes read through forEachBlock, which seeks to the sound's frames and reads at most
 * blockValues values at a time. The finished file is checked by its size on disk after it is
 * closed.
 */
#include "SoundExport.h"

#include "WavWriter.h"

#include "files/MFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace pack
{
namespace
{
// Counted in values, not bytes, so a read never holds more than 65536 samples, whatever the
// sound's length.
constexpr uint64_t blockValues = 65536;

// Float from integer PCM as the WAV reader converts it, per width in bits.
float floatFromPcm(int32_t value, int bits)
{
    // The 16-bit case keeps only the low 16 bits through the int16_t cast; 24-bit values are
    // divided as they stand.
    switch (bits)
    {
    case 16:
        return static_cast<float>(static_cast<int16_t>(value)) / 32768.0f;
    case 24:
        return static_cast<float>(value) / 8388608.0f;
    default:
        return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
}

// Scales by 2^(bits-1), rounds to nearest and clamps to the signed range. For 16 bits, full is
// 32768, so 1.0 gives 32768, clamped to 32767, and -1.0 gives -32768. Non-finite values become 0.
int32_t pcmFromFloat(float value, int bits)
{
    const double full = std::ldexp(1.0, bits - 1);
    const double scaled = std::isfinite(value) ? std::round(static_cast<double>(value) * full) : 0.0;
    return static_cast<int32_t>(std::clamp(scaled, -full, full - 1.0));
}

// Compares bits with memcmp, so -0.0 (which comes back as +0.0) and NaN never count as given back;
// they push the sound to 32 bits and to the rounded result.
bool givesBack(float value, int bits)
{
    const float back = floatFromPcm(pcmFromFloat(value, bits), bits);
    return std::memcmp(&back, &value, sizeof value) == 0;
}

// The narrowest width that gives the value back, or 0 when none does.
int bitsFor(float value)
{
    // Tries the widths narrowest first. Example: 2^-20 scaled for 16 bits rounds to 0 and fails,
    // but for 24 bits it is 8, and 8/8388608 gives 2^-20 back, so the result is 24.
    for (const int bits : {16, 24, 32})
        if (givesBack(value, bits))
            return bits;
    return 0;
}

// Calls use(values, count) for the sound's values in blocks; false when the file ends early.
template <typename T, typename Use>
bool forEachBlock(MFileStream& in, const StoredSound& sound, Use use)
{
    // Values are frames times channels. The block is sized to min(total, blockValues), so a short
    // sound does not allocate a full block.
    const uint64_t total =
        static_cast<uint64_t>(sound.header.frames) * static_cast<uint64_t>(sound.header.channels);
    std::vector<T> block(static_cast<size_t>(std::min(total, blockValues)));
    // Seeking on every call is needed because the first pass leaves the stream at the end of the
    // frames.
    if (!in.seek(sound.framesPosition))
        return false;
    for (uint64_t done = 0; done < total;)
    {
        const auto count = static_cast<size_t>(std::min<uint64_t>(block.size(), total - done));
        // A short read, or use returning false, ends the pass with false.
        if (in.read(block.data(), count * sizeof(T)) != count * sizeof(T) || !use(block.data(), count))
            return false;
        done += count;
    }
    return true;
}

// Writes bits/8 bytes, low byte first. Example: -2 at 24 bits (0xFFFFFFFE) gives the bytes FE FF
// FF.
void putPcm(std::vector<uint8_t>& out, int32_t value, int bits)
{
    for (int b = 0; b < bits / 8; ++b)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b)));
}
} // namespace

SoundExportResult exportSound(MFileStream& instrumentFile, const StoredSound& sound,
                              const std::string& wavPath)
{
    // A bytesPerSample of 2 means 16-bit integer samples; any other width is read as float.
    const bool sixteenBit = sound.header.bytesPerSample == 2;
    int bits = 16;
    bool rounded = false;
    // bits starts at 16 and the first pass only widens it; a value that no width gives back counts
    // as 32 and sets rounded.
    if (!sixteenBit)
    {
        const bool read = forEachBlock<float>(instrumentFile, sound,
                                              [&](const float* values, size_t count)
                                              {
                                                  for (size_t i = 0; i < count; ++i)
                                                  {
                                                      const int needed = bitsFor(values[i]);
                                                      rounded = rounded || needed == 0;
                                                      bits = std::max(bits, needed == 0 ? 32 : needed);
                                                  }
                                                  return true;
                                              });
        if (!read)
            return SoundExportResult::failed;
    }

    WavAudio format;
    format.channels = sound.header.channels;
    format.bitsPerSample = bits;
    format.sampleRate = sound.header.sampleRate;
    // The header is built from the frame count before any data is written; an empty header is
    // treated as failure.
    const std::vector<uint8_t> header = wavHeader(format, static_cast<uint64_t>(sound.header.frames));
    MFileStream out;
    if (header.empty() || !out.open(wavPath, MFileStream::Mode::write) ||
        out.write(header.data(), header.size()) != header.size())
        return SoundExportResult::failed;

    std::vector<uint8_t> bytes;
    uint64_t dataBytes = 0;
    // Counts every byte handed to the stream, including the pad byte, for the size check at the
    // end, and clears the buffer so each block starts empty.
    const auto writeBytes = [&]
    {
        dataBytes += bytes.size();
        const bool written = out.write(bytes.data(), bytes.size()) == bytes.size();
        bytes.clear();
        return written;
    };
    // The 16-bit path copies each block's bytes unchanged, in the order the instrument file holds
    // them.
    const bool copied =
        sixteenBit ? forEachBlock<int16_t>(instrumentFile, sound,
                                           [&](const int16_t* values, size_t count)
                                           {
                                               const auto* raw = reinterpret_cast<const uint8_t*>(values);
                                               bytes.assign(raw, raw + count * sizeof(int16_t));
                                               return writeBytes();
                                           })
                   : forEachBlock<float>(instrumentFile, sound,
                                         [&](const float* values, size_t count)
                                         {
                                             for (size_t i = 0; i < count; ++i)
                                                 putPcm(bytes, pcmFromFloat(values[i], bits), bits);
                                             return writeBytes();
                                         });
    if (!copied)
        return SoundExportResult::failed;
    // Example: a mono 24-bit sound of 3 frames has 9 data bytes, so one zero byte is added.
    if (dataBytes % 2 != 0)
    {
        bytes.push_back(0); // RIFF pads chunks to even sizes
        if (!writeBytes())
            return SoundExportResult::failed;
    }
    // What the stream still buffers reaches the disk when it closes; the size tells whether it did.
    out.close();
    std::error_code failed;
    // The expected size is the header plus all data bytes, including the pad; a shorter file, or
    // an error reading the size, means failure.
    if (std::filesystem::file_size(wavPath, failed) != header.size() + dataBytes || failed)
        return SoundExportResult::failed;
    return rounded ? SoundExportResult::rounded : SoundExportResult::exact;
}
} // namespace pack
