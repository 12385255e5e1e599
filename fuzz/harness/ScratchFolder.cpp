/*
 * Writes the scratch folder's sample files, a picture and a layout once, in the constructor of the
 * one ScratchFolder that get returns. The WAVs are ramps made by ramp and written through
 * pack::writeWav. The picture and layout are raw bytes passed to write, which can also put any
 * other bytes under a name in the folder.
 */
#include "ScratchFolder.h"

#include "tools/pack/WavWriter.h"

#include <cstdio>
#include <string>

namespace
{
pack::WavAudio ramp(int channels, int bitsPerSample, int frames)
{
    pack::WavAudio audio;
    audio.channels = channels;
    audio.bitsPerSample = bitsPerSample;
    // Interleaved values (i mod 200 − 100) / 100 run from -1.0 up to 0.99 in steps of 0.01 and
    // then start again. In stereo the ramp runs across both channels, so frame 0 holds -1.0 and
    // -0.99.
    for (int i = 0; i < frames * channels; ++i)
        audio.samples.push_back(pack::pcmValue(static_cast<double>(i % 200 - 100) / 100.0, bitsPerSample));
    return audio;
}

// The smallest GIF there is: one transparent pixel.
constexpr uint8_t onePixelGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                   0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                   0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                   0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

constexpr char smallLayout[] =
    R"(<Player width="200" height="100"><label x="4" y="4" width="120" height="20" 2="1"/>)"
    R"(<knob x="10" y="40" width="40" height="40" 2="101"/></Player>)";
} // namespace

ScratchFolder& ScratchFolder::get()
{
    // Made on the first call, so the files exist before a caller of get can name them.
    static ScratchFolder scratch;
    return scratch;
}

ScratchFolder::ScratchFolder()
{
    pack::writeWav(path("a.wav"), ramp(1, 16, 300));
    pack::WavAudio looped = ramp(2, 24, 400);
    looped.rootKey = 64;
    // Loop frames 100 to 299 lie inside the 400 frames of this sound.
    looped.loops.push_back({100, 299});
    pack::writeWav(path("b.wav"), looped);
    pack::writeWav(path("sub/c.wav"), ramp(1, 8, 200));
    write("face.gif", onePixelGif);
    const std::string layout = smallLayout;
    write("layout.xml", {reinterpret_cast<const uint8_t*>(layout.data()), layout.size()});
}

bool ScratchFolder::write(const std::string& name, std::span<const uint8_t> bytes) const
{
    std::FILE* file = std::fopen(path(name).c_str(), "wb");
    if (file == nullptr)
        return false;
    // An empty span still leaves an empty file behind. The result of fclose is also checked,
    // because buffered bytes may only fail to be written when the file is closed.
    const bool whole = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && whole;
}
