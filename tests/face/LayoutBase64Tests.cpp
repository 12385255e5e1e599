// The base-64 text of layout images, against JUCE's own encoder and the format's odd corners.

#include "face/LayoutBase64.h"

#include <gtest/gtest.h>

TEST(LayoutBase64, DecodesWhatJuceEncodes)
{
    for (const int size : {0, 1, 2, 3, 4, 5, 100, 1001})
    {
        SCOPED_TRACE(size);
        juce::MemoryBlock original(static_cast<size_t>(size));
        juce::Random random(size);
        for (int i = 0; i < size; ++i)
            original[i] = static_cast<char>(random.nextInt(256));
        const auto decoded = decodeLayoutBase64(original.toBase64Encoding(), 1 << 20);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, original);
    }
}

TEST(LayoutBase64, OddCorners)
{
    struct Case
    {
        const char* text;
        std::optional<std::vector<uint8_t>> bytes; // nothing: decodes to nothing
    };
    const Case cases[] = {
        {"4.ABCD",
         std::vector<uint8_t>{0x81, 0x30, 0x10, 0x00}}, // count 4, only 24 bits given: the rest is 0
        {"3.ABCD", std::vector<uint8_t>{0x81, 0x30, 0x10}},
        {"ABCD", std::nullopt},
        {"-5.ABCD", std::nullopt},
        {"\n  2. A\nB\t", std::vector<uint8_t>{0x81, 0x00}}, // spaces and line breaks are skipped
        {"1.+", std::vector<uint8_t>{0x3f}},
        {"1.[", std::vector<uint8_t>{0x00}},      // in range but not in the alphabet: 0
        {"1.A~~~~B", std::vector<uint8_t>{0x81}}, // out of range: skipped
        {"0.", std::vector<uint8_t>{}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto decoded = decodeLayoutBase64(c.text, 1 << 20);
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
        if (!decoded)
            continue;
        const auto* data = static_cast<const uint8_t*>(decoded->getData());
        EXPECT_EQ(std::vector<uint8_t>(data, data + decoded->getSize()), *c.bytes);
        // JUCE's decoder agrees wherever it is safe to ask it.
        juce::MemoryBlock juceDecoded;
        juceDecoded.fromBase64Encoding(c.text);
        EXPECT_EQ(juceDecoded, *decoded);
    }
}

TEST(LayoutBase64, CountsAboveTheLimitDecodeToNothing)
{
    EXPECT_FALSE(decodeLayoutBase64("11.A", 10).has_value());
    EXPECT_TRUE(decodeLayoutBase64("10.A", 10).has_value());
    EXPECT_FALSE(decodeLayoutBase64("999999999999999999999999999999.A", int64_t{1} << 40).has_value());
}
