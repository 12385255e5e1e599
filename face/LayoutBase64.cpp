/*
 * Turns a layout's base-64 text into bytes: readCount parses the count before the full stop, then
 * each alphabet character after it adds six bits, through sixBitValue, into a zeroed block of that
 * size.
 */
#include "LayoutBase64.h"

namespace
{
constexpr int firstCode = 43; // '+'
constexpr int lastCode = 122; // 'z'

// For example 'C' gives 3, 'a' 27, '0' 53 and '+' 63.
int sixBitValue(juce::juce_wchar c)
{
    if (c == '+')
        return 63;
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A') + 1;
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a') + 27;
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0') + 53;
    return 0; // the full stop, and characters of the range outside the alphabet
}

// The count before the full stop: leading spaces, a sign, then digits up to the first other
// character. Saturates rather than wrapping.
int64_t readCount(juce::String::CharPointerType text, juce::String::CharPointerType stop)
{
    while (text != stop && juce::CharacterFunctions::isWhitespace(*text))
        ++text;
    bool negative = false;
    if (text != stop && (*text == '-' || *text == '+'))
        negative = text.getAndAdvance() == '-';
    int64_t count = 0;
    while (text != stop && juce::CharacterFunctions::isDigit(*text))
    {
        // Capping at INT64_MAX / 16 keeps count * 10 + 9 from overflowing; a capped count stays
        // positive, so the maxBytes check still applies.
        count = std::min<int64_t>(count * 10 + (text.getAndAdvance() - '0'), INT64_MAX / 16);
    }
    return negative ? -count : count;
}
} // namespace

std::optional<juce::MemoryBlock> decodeLayoutBase64(const juce::String& text, int64_t maxBytes)
{
    const auto start = text.getCharPointer();
    const auto dot = juce::CharacterFunctions::find(start, static_cast<juce::juce_wchar>('.'));
    // find stops at the terminating null when there is no full stop, which reads as empty.
    if (dot.isEmpty())
        return std::nullopt;
    const int64_t count = readCount(start, dot);
    if (count < 0 || count > maxBytes)
        return std::nullopt;

    // Zeroed, so text that ends before the count is reached leaves the remaining bytes 0.
    juce::MemoryBlock bytes(static_cast<size_t>(count), true);
    auto* data = static_cast<uint8_t*>(bytes.getData());
    const uint64_t totalBits = static_cast<uint64_t>(count) * 8;
    uint64_t bit = 0;
    for (auto c = dot + 1; bit < totalBits;)
    {
        const juce::juce_wchar character = c.getAndAdvance();
        if (character == 0)
            break;
        if (character < firstCode || character > lastCode)
            continue;
        const int value = sixBitValue(character);
        // Bit i of the value goes to the next free output bit, lowest first: 'C' (3) sets the
        // first two.
        for (int i = 0; i < 6 && bit < totalBits; ++i, ++bit)
            if ((value >> i) & 1)
                data[bit >> 3] = static_cast<uint8_t>(data[bit >> 3] | (1u << (bit & 7)));
    }
    return bytes;
}
