#include "WavWriter.h"

#include "files/MFileStream.h"

#include <algorithm>
#include <cmath>

namespace pack
{
namespace
{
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

void putId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}
} // namespace

int32_t pcmValue(double x, int32_t bitsPerSample)
{
    const double full = std::ldexp(1.0, bitsPerSample - 1);
    return static_cast<int32_t>(std::clamp(std::round(x * full), -full, full - 1.0));
}

std::vector<uint8_t> encodeWav(const WavAudio& audio)
{
    const int32_t bytesPerSample = audio.bitsPerSample / 8;
    if ((audio.channels != 1 && audio.channels != 2) ||
        (audio.bitsPerSample != 8 && audio.bitsPerSample != 16 && audio.bitsPerSample != 24 &&
         audio.bitsPerSample != 32))
        return {};
    const auto blockAlign = static_cast<uint32_t>(audio.channels * bytesPerSample);
    const auto dataBytes =
        static_cast<uint32_t>(audio.samples.size()) * static_cast<uint32_t>(bytesPerSample);

    std::vector<uint8_t> out;
    putId(out, "RIFF");
    putU32(out, 0); // filled in below
    putId(out, "WAVE");

    putId(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, static_cast<uint32_t>(audio.channels));
    putU32(out, static_cast<uint32_t>(audio.sampleRate));
    putU32(out, static_cast<uint32_t>(audio.sampleRate) * blockAlign);
    putU16(out, blockAlign);
    putU16(out, static_cast<uint32_t>(audio.bitsPerSample));

    // The loop chunk comes first: data last keeps its pad byte at the very end of the file.
    if (audio.rootKey.has_value() || !audio.loops.empty())
    {
        putId(out, "smpl");
        putU32(out, static_cast<uint32_t>(36 + 24 * audio.loops.size()));
        putU32(out, 0); // manufacturer
        putU32(out, 0); // product
        putU32(out, audio.sampleRate > 0 ? static_cast<uint32_t>(1000000000.0 / audio.sampleRate) : 0);
        putU32(out, audio.rootKey.value_or(60));
        putU32(out, 0); // pitch fraction
        putU32(out, 0); // SMPTE format
        putU32(out, 0); // SMPTE offset
        putU32(out, static_cast<uint32_t>(audio.loops.size()));
        putU32(out, 0); // sampler data
        for (size_t i = 0; i < audio.loops.size(); ++i)
        {
            putU32(out, static_cast<uint32_t>(i)); // cue point id
            putU32(out, 0);                        // forward loop
            putU32(out, audio.loops[i].start);
            putU32(out, audio.loops[i].end);
            putU32(out, 0); // fraction
            putU32(out, 0); // play count: forever
        }
    }

    putId(out, "data");
    putU32(out, dataBytes);
    for (const int32_t value : audio.samples)
    {
        const auto v = static_cast<uint32_t>(audio.bitsPerSample == 8 ? value + 128 : value);
        for (int32_t b = 0; b < bytesPerSample; ++b)
            out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
    if (dataBytes % 2 != 0)
        out.push_back(0); // RIFF pads chunks to even sizes

    const auto riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int b = 0; b < 4; ++b)
        out[static_cast<size_t>(4 + b)] = static_cast<uint8_t>(riffSize >> (8 * b));
    return out;
}

bool writeWav(const std::string& path, const WavAudio& audio)
{
    const std::vector<uint8_t> bytes = encodeWav(audio);
    MFileStream out;
    if (bytes.empty() || !out.open(path, MFileStream::Mode::write))
        return false;
    return out.write(bytes.data(), bytes.size()) == bytes.size();
}
} // namespace pack
