#pragma once

// Decodes the picture files of a layout and of an instrument's face (PNG, JPEG or GIF) within
// limits. The size a file declares is read from its header first, so a picture too large for the
// limits is refused before anything is allocated for it; a damaged file gives a null image.
// Message thread only.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <optional>

struct PictureSize
{
    int width;
    int height;
};

// The size the picture file declares, as JUCE's decoders will read it; nothing when the bytes are
// not a PNG, JPEG or GIF file whose header can be read.
std::optional<PictureSize> probePictureSize(const void* data, size_t size);

// The decoded picture, or a null image when the bytes do not decode, the picture is larger than
// the per-picture limits, or it needs more pixels than pixelsLeft; a decoded picture's pixels are
// taken from pixelsLeft.
juce::Image decodeLayoutPicture(const void* data, size_t size, int64_t& pixelsLeft);
