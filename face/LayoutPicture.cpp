/*
 * Reads a layout picture's declared size, then decodes it. probePictureSize recognises the format
 * from its first bytes and reads the width and height from the header with a bounds-checked
 * ByteReader. decodeLayoutPicture refuses sizes past the per-picture limits or the caller's
 * remaining pixel budget. It then hands the bytes to the GIF, JPEG or PNG decoder and charges the
 * budget with the decoded size.
 */
#include "LayoutPicture.h"

#include "FaceConfig.h"
#include "GifPicture.h"
#include "JpegPicture.h"
#include "PngPicture.h"

#include <cstring>

namespace
{
// skip and byte move the cursor and fail at the end; has checks a range; the endian readers assume
// has was checked first.
class ByteReader
{
public:
    ByteReader(const void* data, size_t length) : bytes(static_cast<const uint8_t*>(data)), size(length) {}

    bool skip(size_t count)
    {
        if (count > size - position)
            return false;
        position += count;
        return true;
    }

    std::optional<uint8_t> byte()
    {
        if (position >= size)
            return std::nullopt;
        return bytes[position++];
    }

    bool startsWith(const char* prefix) const { return startsWithAt(0, prefix); }
    bool startsWithAt(size_t offset, const char* prefix) const
    {
        const size_t length = std::strlen(prefix);
        return has(offset, length) && std::memcmp(bytes + offset, prefix, length) == 0;
    }

    // Compares against size - offset so offset + count cannot overflow.
    bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint32_t bigEndian32(size_t offset) const
    {
        return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
               (uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
    }
    int bigEndian16(size_t offset) const { return (bytes[offset] << 8) | bytes[offset + 1]; }
    int littleEndian16(size_t offset) const { return bytes[offset] | (bytes[offset + 1] << 8); }
    size_t at() const { return position; }

private:
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
};

std::optional<PictureSize> pngSize(const ByteReader& in)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    // IHDR must be the first chunk, so its type sits at byte 12 and the big-endian width and
    // height at 16 and 20.
    if (!in.has(0, 24) || !in.startsWith(signature) || !in.startsWithAt(12, "IHDR"))
        return std::nullopt;
    const uint32_t width = in.bigEndian32(16);
    const uint32_t height = in.bigEndian32(20);
    if (width > INT32_MAX || height > INT32_MAX)
        return std::nullopt;
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

bool isStartOfFrame(uint8_t marker)
{
    // Start-of-frame markers are C0 to CF, less C4, C8 and CC, which share that range but carry no
    // frame header.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<PictureSize> jpegSize(ByteReader in)
{
    if (!in.skip(2))
        return std::nullopt;
    for (;;)
    {
        auto lead = in.byte();
        if (!lead || *lead != 0xff)
            return std::nullopt;
        auto marker = in.byte();
        // Any number of 0xff fill bytes may come before the marker code.
        while (marker && *marker == 0xff)
            marker = in.byte();
        if (!marker)
            return std::nullopt;
        if (*marker == 0x01 || (*marker >= 0xd0 && *marker <= 0xd8))
            continue; // markers without a segment
        if (*marker == 0xd9 || *marker == 0xda)
            return std::nullopt; // the image data starts before any frame header
        const size_t segment = in.at();
        if (!in.has(segment, 2))
            return std::nullopt;
        // The length counts its own two bytes, so skipping it from the segment start lands on the
        // next marker.
        const int length = in.bigEndian16(segment);
        if (isStartOfFrame(*marker))
        {
            if (length < 7 || !in.has(segment, 7))
                return std::nullopt;
            // The frame header holds precision at +2, then the height at +3 and the width at +5.
            return PictureSize{in.bigEndian16(segment + 5), in.bigEndian16(segment + 3)};
        }
        if (length < 2 || !in.skip(static_cast<size_t>(length)))
            return std::nullopt;
    }
}

// Walks the blocks as JUCE's GIF decoder does, up to the first image descriptor, whose size is
// the size of the decoded picture.
std::optional<PictureSize> gifSize(ByteReader in)
{
    if (!in.startsWith("GIF87a") && !in.startsWith("GIF89a"))
        return std::nullopt;
    if (!in.has(6, 7) || in.littleEndian16(6) <= 0 || in.littleEndian16(8) <= 0)
        return std::nullopt;
    in.skip(10);
    const auto flags = in.byte();
    if (!flags || !in.skip(2))
        return std::nullopt;
    // A global colour table of 3 × (2 << n) bytes follows when flag bit 0x80 is set.
    if ((*flags & 0x80) != 0 && !in.skip(3 * static_cast<size_t>(2 << (*flags & 7))))
        return std::nullopt;
    for (;;)
    {
        const auto block = in.byte();
        if (!block || *block == ';')
            return std::nullopt;
        if (*block == '!')
        {
            if (!in.byte())
                return std::nullopt;
            // Each length byte and its bytes are skipped; a length of 0 ends the extension.
            for (;;)
            {
                const auto length = in.byte();
                if (!length || !in.skip(*length))
                    return std::nullopt;
                if (*length == 0)
                    break;
            }
            continue;
        }
        if (*block != ',')
            continue;
        const size_t descriptor = in.at();
        if (!in.has(descriptor, 9))
            return std::nullopt;
        return PictureSize{in.littleEndian16(descriptor + 4), in.littleEndian16(descriptor + 6)};
    }
}
} // namespace

std::optional<PictureSize> probePictureSize(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return std::nullopt;
    const ByteReader in(data, size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Only three signature bytes are tested here; pngSize checks the whole signature.
    if (size >= 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return pngSize(in);
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return jpegSize(in);
    if (size >= 3 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F')
        return gifSize(in);
    return std::nullopt;
}

juce::Image decodeLayoutPicture(const void* data, size_t size, int64_t& pixelsLeft)
{
    const auto declared = probePictureSize(data, size);
    if (!declared || declared->width <= 0 || declared->height <= 0 || declared->width > face::maxImageSide ||
        declared->height > face::maxImageSide)
        return {};
    const int64_t pixels = int64_t{declared->width} * declared->height;
    if (pixels > face::maxImagePixels || pixels > pixelsLeft)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The probe has already matched one of the three formats, so the first byte is enough to
    // choose.
    juce::Image picture = bytes[0] == 0xff  ? decodeJpeg(data, size)
                          : bytes[0] == 'G' ? decodeGif(data, size)
                                            : decodePng(data, size);
    if (!picture.isValid())
        return {};
    // Charges the decoded size: with 1,000,000 left, a 400 × 300 picture leaves 880,000.
    pixelsLeft -= int64_t{picture.getWidth()} * picture.getHeight();
    return picture;
}
