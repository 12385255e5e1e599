/*
 * Copies the bytes one sequence at a time into a new UTF-8 buffer. Each well-formed sequence is
 * kept as it is, and a replacement character goes in for any single byte that starts none; the
 * result is then handed to JUCE.
 */
#include "Utf8Text.h"

#include <climits>

namespace
{
bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed sequence at the front of bytes, 0 when there is none.
size_t sequenceLength(const unsigned char* bytes, size_t size)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 (overlong two-byte forms), leads of 0xF5 and above, and stray
    // continuation bytes all leave length at 0 and are refused.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (length == 0 || length > size || !isContinuation(bytes[1], low, high))
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!isContinuation(bytes[i]))
            return 0;
    return length;
}
} // namespace

juce::String utf8Text(const char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::string repaired;
    repaired.reserve(size);
    for (size_t i = 0; i < size;)
    {
        const size_t length = sequenceLength(text + i, size - i);
        // Only one byte is skipped, so the bytes after a broken lead are tried again. A truncated
        // three-byte sequence at the end, such as 0xE2 0x82, therefore gives two replacement
        // characters.
        if (length == 0)
        {
            repaired += "\xEF\xBF\xBD";
            ++i;
        }
        else
        {
            repaired.append(bytes + i, length);
            i += length;
        }
    }
    if (repaired.size() > static_cast<size_t>(INT_MAX))
        return {};
    return juce::String::fromUTF8(repaired.data(), static_cast<int>(repaired.size()));
}
