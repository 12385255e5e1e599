/*
 * Decodes a PNG to a premultiplied ARGB image. readRgba feeds libpng from a Source cursor through
 * readFromSource, asks for 8-bit RGBA rows, and reads them into a Decoded buffer under a setjmp
 * target. decodePng creates libpng's structures, destroys them whatever happened, and copies the
 * rows into a JUCE image. Errors from libpng or from the reader jump back through stopOnError and
 * give a null image.
 */
#include "PngPicture.h"

#include "FaceConfig.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace
{
struct Source
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

struct Decoded
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
};

void readFromSource(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // A read past the end raises a libpng error, which ends in stopOnError's jump rather than a
    // short copy.
    if (length > source->size - source->position)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

[[noreturn]] void stopOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Every libpng call that can fail is made here, below the jump target, and writes only into
// decoded, which lives in the caller: an error jumps back and leaves nothing half-destroyed.
bool readRgba(png_structp png, png_infop info, Source& source, Decoded& decoded)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, &source, readFromSource);
    // Makes png_read_info fail on a side past the limit, before any row is allocated.
    png_set_user_limits(png, face::maxImageSide, face::maxImageSide);
    png_read_info(png, info);

    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &decoded.width, &decoded.height, &bitDepth, &colourType, nullptr, nullptr,
                 nullptr);
    if (int64_t{decoded.width} * decoded.height > face::maxImagePixels)
        return false;
    png_set_expand(png); // palettes, low bit depths and transparency chunks become RGB(A) bytes
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Lets png_read_image run every pass of an interlaced file into the full rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms the transformations gave 4 bytes per pixel, the stride the row buffers below are
    // laid out for.
    if (png_get_rowbytes(png, info) != size_t{decoded.width} * 4)
        return false;

    decoded.rgba.resize(size_t{decoded.width} * decoded.height * 4);
    decoded.rows.resize(decoded.height);
    for (png_uint_32 y = 0; y < decoded.height; ++y)
        decoded.rows[y] = decoded.rgba.data() + size_t{y} * decoded.width * 4;
    png_read_image(png, decoded.rows.data());
    return true;
}
} // namespace

juce::Image decodePng(const void* data, size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    Source source{static_cast<const uint8_t*>(data), size, 0};
    Decoded decoded;
    const bool ok = info != nullptr && readRgba(png, info, source, decoded);
    // Reached after an error jump too, since readRgba has returned by then.
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!ok || decoded.width == 0 || decoded.height == 0)
        return {};

    const int w = static_cast<int>(decoded.width);
    const int h = static_cast<int>(decoded.height);
    juce::Image picture(juce::Image::ARGB, w, h, false);
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* in = decoded.rows[static_cast<size_t>(y)];
        for (int x = 0; x < w; ++x, in += 4)
        {
            auto* out = reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y));
            out->setARGB(in[3], in[0], in[1], in[2]);
            // JUCE's ARGB images hold premultiplied colour: red 255 at alpha 128 is stored near
            // 128.
            out->premultiply();
        }
    }
    return picture;
}
