/*
 * Decodes a JPEG to an RGB image in two steps. readRgb runs libjpeg into a Decoded buffer under a
 * setjmp target, so any libjpeg error jumps back and returns false. decodeJpeg then destroys the
 * decompressor on either path and copies the buffer into a JUCE image. The error handler replaces
 * libjpeg's exit-on-error and its message output.
 */
#include "JpegPicture.h"

#include "FaceConfig.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace
{
// base must come first: libjpeg hands back a pointer to it, which stopOnError casts to the whole
// handler to reach jump.
struct ErrorHandler
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void stopOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

struct Decoded
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Every libjpeg call that can fail is made here, below the jump target, and writes only into
// decoded, which lives in the caller.
bool readRgb(jpeg_decompress_struct& info, ErrorHandler& errors, const void* data, size_t size,
             Decoded& decoded)
{
    // Nonzero when stopOnError jumps back here from a failing libjpeg call.
    if (setjmp(errors.jump) != 0)
        return false;
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // A source that cannot become three components is refused, by a libjpeg error or by the check
    // below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0 ||
        info.output_width > static_cast<JDIMENSION>(face::maxImageSide) ||
        info.output_height > static_cast<JDIMENSION>(face::maxImageSide) ||
        int64_t{info.output_width} * info.output_height > face::maxImagePixels)
        return false;
    decoded.width = static_cast<int>(info.output_width);
    decoded.height = static_cast<int>(info.output_height);
    // The size checks come first, so the buffer is only allocated for a picture within the limits.
    decoded.rgb.resize(size_t{info.output_width} * info.output_height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = decoded.rgb.data() + size_t{info.output_scanline} * info.output_width * 3;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
    }
    return true;
}
} // namespace

juce::Image decodeJpeg(const void* data, size_t size)
{
    jpeg_decompress_struct info{};
    ErrorHandler errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = stopOnError;
    errors.base.output_message = ignoreMessage;
    jpeg_create_decompress(&info);
    Decoded decoded;
    const bool ok = readRgb(info, errors, data, size, decoded);
    jpeg_destroy_decompress(&info);
    if (!ok)
        return {};

    // Not cleared, since every pixel is written from the buffer below.
    juce::Image picture(juce::Image::RGB, decoded.width, decoded.height, false);
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    const uint8_t* in = decoded.rgb.data();
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x, in += 3)
            reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(x, y))
                ->setARGB(0xff, in[0], in[1], in[2]);
    return picture;
}
