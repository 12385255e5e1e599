/*
 * Turns a decimal mask text into a bit set of groupCount bits by working on the number in
 * little-endian 32-bit words. Each digit multiplies the words by ten and adds itself, and then the
 * bits above the group count are dropped, so the array stays (groupCount + 31) / 32 words long.
 * Only then are the low bits copied out.
 */
#include "GroupMask.h"

#include <cstdint>
#include <vector>

juce::BigInteger groupMaskBits(const juce::String& mask, int groupCount)
{
    juce::BigInteger bits;
    if (groupCount <= 0)
        return bits;

    // Little-endian 32-bit words of the number modulo 2^groupCount.
    const size_t wordCount = static_cast<size_t>(groupCount + 31) / 32;
    const uint32_t topMask = groupCount % 32 == 0 ? 0xffffffffu : (1u << (groupCount % 32)) - 1u;
    std::vector<uint32_t> words(wordCount, 0);
    for (auto p = mask.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c < '0' || c > '9')
            continue;
        uint64_t carry = static_cast<uint64_t>(c - '0');
        for (uint32_t& word : words)
        {
            const uint64_t value = static_cast<uint64_t>(word) * 10u + carry;
            word = static_cast<uint32_t>(value);
            carry = value >> 32;
        }
        // Dropping high bits after every digit gives the same low bits as reading the whole number
        // first, since multiplying and adding never carry downwards. For example, with 3 groups,
        // "13" goes 1, then 13 & 7 = 5, which selects groups 0 and 2.
        words.back() &= topMask;
    }

    for (int i = 0; i < groupCount; ++i)
        if ((words[static_cast<size_t>(i / 32)] >> (i % 32)) & 1u)
            bits.setBit(i);
    return bits;
}
