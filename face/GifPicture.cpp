/*
 * Decodes the first image of a GIF into an ARGB image. A bounds-checked Reader walks the header,
 * colour tables and blocks up to the first image descriptor, and collects the LZW-coded
 * sub-blocks. decodeIndices turns those into palette indices, and rowOrder maps each run of width
 * indices to its row. The palette is shared state: the global table fills it, a local table
 * overwrites its first entries, and a transparent index then clears one entry. A failure before
 * the image data gives a null image; short image data gives a partly filled one.
 */
#include "GifPicture.h"

#include "FaceConfig.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
// GIF codes are at most 12 bits wide, so the string table never needs more than 4096 entries.
constexpr int maxCodeBits = 12;
constexpr int maxCodes = 1 << maxCodeBits;

class Reader
{
public:
    Reader(const void* data, size_t size) : bytes(static_cast<const uint8_t*>(data)), length(size) {}

    std::optional<uint8_t> byte()
    {
        if (position >= length)
            return std::nullopt;
        return bytes[position++];
    }
    const uint8_t* take(size_t count)
    {
        // Written as a subtraction so a huge count cannot wrap position + count; position never
        // passes length.
        if (count > length - position)
            return nullptr;
        position += count;
        return bytes + position - count;
    }

private:
    const uint8_t* bytes;
    size_t length;
    size_t position = 0;
};

using Palette = std::array<juce::PixelARGB, 256>;

bool readPalette(Reader& in, uint8_t flags, Palette& palette)
{
    if ((flags & 0x80) == 0)
        return true;
    // The low three bits give the table size: 0 means 2 colours and 7 means 256, the most the
    // palette holds.
    const int colours = 2 << (flags & 7);
    const uint8_t* rgb = in.take(static_cast<size_t>(colours) * 3);
    if (rgb == nullptr)
        return false;
    for (int i = 0; i < colours; ++i)
        palette[static_cast<size_t>(i)].setARGB(0xff, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return true;
}

// Reads the sub-blocks that follow (a length byte, then that many bytes, until a length of 0).
bool readSubBlocks(Reader& in, std::vector<uint8_t>* into)
{
    for (;;)
    {
        const auto count = in.byte();
        if (!count)
            return false;
        if (*count == 0)
            return true;
        const uint8_t* block = in.take(*count);
        if (block == nullptr)
            return false;
        if (into != nullptr)
            into->insert(into->end(), block, block + *count);
    }
}

// The LZW-coded image data turned into palette indices, at most pixelCount of them; a code that
// cannot occur in a sound stream ends the image early, as the end code does.
std::vector<uint8_t> decodeIndices(const std::vector<uint8_t>& codes, int minimumCodeSize, size_t pixelCount)
{
    std::vector<uint8_t> indices;
    indices.reserve(pixelCount);
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    // Per code: the code its string extends, its last index and its first index; the stack holds
    // one string reversed, plus a slot for the extra index when code == next.
    std::vector<uint16_t> prefix(maxCodes);
    std::vector<uint8_t> suffix(maxCodes);
    std::vector<uint8_t> first(maxCodes);
    std::vector<uint8_t> stack(maxCodes + 1);
    for (int i = 0; i < clearCode; ++i)
        suffix[static_cast<size_t>(i)] = first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);

    // Example: minimum size 2 gives clear 4, end 5, first new code 6, and codes start 3 bits wide.
    int codeSize = minimumCodeSize + 1;
    int next = clearCode + 2;
    int previous = -1;
    const uint64_t totalBits = uint64_t{codes.size()} * 8;
    for (uint64_t bit = 0; bit + static_cast<uint64_t>(codeSize) <= totalBits && indices.size() < pixelCount;)
    {
        int code = 0;
        // Codes are packed least significant bit first, across byte boundaries.
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((codes[bit >> 3] >> (bit & 7)) & 1) << i;

        if (code == clearCode)
        {
            codeSize = minimumCodeSize + 1;
            next = clearCode + 2;
            previous = -1;
            continue;
        }
        if (code == endCode)
            break;
        // The first code after a clear must be a plain index, as there is no previous string to
        // extend.
        if (previous < 0)
        {
            if (code >= clearCode)
                break;
            indices.push_back(static_cast<uint8_t>(code));
            previous = code;
            continue;
        }
        if (code > next || (code >= clearCode && code < clearCode + 2))
            break;

        // code == next is the code being defined now: the previous string plus that string's first
        // index, pushed first so it comes out last.
        const int known = code < next ? code : previous;
        size_t depth = 0;
        if (code == next)
            stack[depth++] = first[static_cast<size_t>(previous)];
        for (int c = known;; c = prefix[static_cast<size_t>(c)])
        {
            stack[depth++] = suffix[static_cast<size_t>(c)];
            if (c < clearCode)
                break;
        }
        while (depth > 0 && indices.size() < pixelCount)
            indices.push_back(stack[--depth]);

        if (next < maxCodes)
        {
            prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
            suffix[static_cast<size_t>(next)] = first[static_cast<size_t>(code < next ? code : previous)];
            first[static_cast<size_t>(next)] = first[static_cast<size_t>(previous)];
            ++next;
            // The width grows when the next code no longer fits: with 3-bit codes, defining code 7
            // moves next to 8 and codes become 4 bits.
            if (next == (1 << codeSize) && codeSize < maxCodeBits)
                ++codeSize;
        }
        previous = code;
    }
    return indices;
}

// The rows in the order an interlaced image stores them.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced)
    {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Four passes; for height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}
} // namespace

juce::Image decodeGif(const void* data, size_t size)
{
    Reader in(data, size);
    // Signature, screen size, then the flags at byte 10, background index and aspect.
    const uint8_t* header = in.take(13);
    if (header == nullptr || (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0))
        return {};
    // Starts zeroed, so indices beyond any colour table read as transparent black.
    Palette palette{};
    if (!readPalette(in, header[10], palette))
        return {};

    int transparent = -1;
    for (;;)
    {
        const auto block = in.byte();
        if (!block || *block == ';')
            return {};
        if (*block == '!')
        {
            const auto label = in.byte();
            if (!label)
                return {};
            std::vector<uint8_t> extension;
            if (!readSubBlocks(in, &extension))
                return {};
            // Label 0xf9 is the graphic control extension: bit 0 of its first byte marks its
            // fourth byte as the transparent index.
            if (*label == 0xf9 && extension.size() >= 4 && (extension[0] & 1) != 0)
                transparent = extension[3];
            continue;
        }
        if (*block == ',')
            break;
    }

    const uint8_t* descriptor = in.take(9);
    if (descriptor == nullptr)
        return {};
    const int width = descriptor[4] | (descriptor[5] << 8);
    const int height = descriptor[6] | (descriptor[7] << 8);
    if (width <= 0 || height <= 0 || int64_t{width} * height > face::maxImagePixels)
        return {};
    if (!readPalette(in, descriptor[8], palette))
        return {};
    const auto minimumCodeSize = in.byte();
    // A size of 12 or more would put the clear code at or past the table's end.
    if (!minimumCodeSize || *minimumCodeSize < 1 || *minimumCodeSize >= maxCodeBits)
        return {};
    std::vector<uint8_t> codes;
    readSubBlocks(in, &codes); // a file cut short keeps the pixels it has
    // Applied after the local table is read, so it clears the entry in whichever table the image
    // uses.
    if (transparent >= 0)
        palette[static_cast<size_t>(transparent)].setARGB(0, 0, 0, 0);

    const std::vector<uint8_t> indices =
        decodeIndices(codes, *minimumCodeSize, static_cast<size_t>(width) * static_cast<size_t>(height));
    // Cleared, so pixels the data does not reach stay transparent.
    juce::Image picture(juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    const std::vector<int> rows = rowOrder(height, (descriptor[8] & 0x40) != 0);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const int x = static_cast<int>(i % static_cast<size_t>(width));
        // indices holds at most width × height entries, so i / width is always a valid row.
        const int y = rows[i / static_cast<size_t>(width)];
        reinterpret_cast<juce::PixelARGB*>(pixels.getPixelPointer(x, y))->set(palette[indices[i]]);
    }
    return picture;
}
