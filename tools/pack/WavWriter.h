#pragma once

// A small RIFF/WAVE writer for making test and demo audio: integer PCM of 8, 16, 24 or 32 bits,
// mono or stereo, with an optional "smpl" chunk carrying a root key and loops. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pack
{
struct WavLoop
{
    uint32_t start = 0;
    uint32_t end = 0; // the loop's last frame, as "smpl" stores it
};

struct WavAudio
{
    int32_t channels = 1;
    int32_t bitsPerSample = 16;
    int32_t sampleRate = 44100;
    // Interleaved signed values in the range of bitsPerSample; 8-bit values (-128 to 127) are
    // stored offset by 128, as the format wants.
    std::vector<int32_t> samples;
    // A "smpl" chunk is written when either is given; its root key is 60 when only loops are.
    std::optional<uint8_t> rootKey;
    std::vector<WavLoop> loops;
};

// The value of x (-1 to 1) in the integer range of bitsPerSample, clamped.
int32_t pcmValue(double x, int32_t bitsPerSample);

// The bytes of a file in audio's format (its samples are not used) up to the start of a data chunk
// of the given frames, which follow it, with one pad byte after them when their size is odd;
// empty when the format cannot be written (channels other than 1 or 2, bits other than 8, 16, 24
// or 32) or the file would reach 4 GiB.
std::vector<uint8_t> wavHeader(const WavAudio& format, uint64_t frames);

// The whole file's bytes; empty when the format cannot be written.
std::vector<uint8_t> encodeWav(const WavAudio& audio);
bool writeWav(const std::string& path, const WavAudio& audio);
} // namespace pack
