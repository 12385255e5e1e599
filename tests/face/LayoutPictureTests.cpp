// Reading a picture's size from its header before decoding it, and the limits that follow.

#include "FaceFixture.h"

#include "face/FaceConfig.h"
#include "face/LayoutPicture.h"

namespace
{
// Encodes a blank RGB picture of w x h in the given format; taking the format as an rvalue lets
// callers pass a temporary.
juce::MemoryBlock encoded(juce::ImageFileFormat&& format, int w, int h)
{
    juce::Image picture(juce::Image::RGB, w, h, true);
    juce::MemoryOutputStream out;
    format.writeImageToStream(picture, out);
    return out.getMemoryBlock();
}

// A one-colour GIF whose logical screen is 1 x 1 and whose image is w x h, with an extension
// block before the image as real files have.
std::vector<uint8_t> gif(int w, int h)
{
    // Width and height go in as two little-endian bytes each, e.g. 40000 becomes 0x40 then 0x9C,
    // so only sizes up to 65535 can be expressed.
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            1,
            0,
            1,
            0,
            0x80,
            0,
            0,
            0xff,
            0xff,
            0xff,
            0,
            0,
            0,
            '!',
            0xf9,
            4,
            1,
            0,
            0,
            0,
            0,
            ',',
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(w),
            static_cast<uint8_t>(w >> 8),
            static_cast<uint8_t>(h),
            static_cast<uint8_t>(h >> 8),
            0,
            2,
            2,
            0x44,
            0x01,
            0,
            ';'};
}
} // namespace

TEST(LayoutPicture, ProbesTheSizeOfEveryFormatJuceReads)
{
    // Each format gets a width unlike its height, so a probe that swapped the two would fail the
    // checks.
    const juce::MemoryBlock png = encoded(juce::PNGImageFormat(), 37, 11);
    const juce::MemoryBlock jpeg = encoded(juce::JPEGImageFormat(), 40, 23);
    const std::vector<uint8_t> gifBytes = gif(3, 2);
    struct Case
    {
        const char* name;
        const void* data;
        size_t size;
        int w;
        int h;
    };
    const Case cases[] = {{"png", png.getData(), png.getSize(), 37, 11},
                          {"jpeg", jpeg.getData(), jpeg.getSize(), 40, 23},
                          {"gif", gifBytes.data(), gifBytes.size(), 3, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto size = probePictureSize(c.data, c.size);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.w);
        EXPECT_EQ(size->height, c.h);
        // The budget counts pixels: decoding the 37 x 11 PNG takes 407 from 1048576, leaving
        // 1048169.
        int64_t budget = 1 << 20;
        const juce::Image picture = decodeLayoutPicture(c.data, c.size, budget);
        ASSERT_TRUE(picture.isValid());
        EXPECT_EQ(picture.getWidth(), c.w);
        EXPECT_EQ(budget, (1 << 20) - c.w * c.h) << "decoded pixels are taken from the budget";
    }
}

TEST(LayoutPicture, RefusesWhatItCannotReadOrMustNotDecode)
{
    const juce::MemoryBlock png = encoded(juce::PNGImageFormat(), 8, 8);
    const std::vector<uint8_t> wideGif = gif(40000, 1);
    const std::vector<uint8_t> emptyGif = gif(0, 5);
    const std::string text = "just some text";
    struct Case
    {
        const char* name;
        const void* data;
        size_t size;
        int64_t budget;
    };
    // Cut short keeps only the first 20 bytes of the PNG. Over the budget offers 63 pixels for an
    // 8 x 8 picture. The wide GIF is refused even with an unbounded budget, and the empty one has
    // zero width.
    const Case cases[] = {
        {"cut short", png.getData(), 20, 1 << 20},
        {"not a picture", text.data(), text.size(), 1 << 20},
        {"over the budget", png.getData(), png.getSize(), 63},
        {"wider than any picture may be", wideGif.data(), wideGif.size(), INT64_MAX},
        {"no pixels", emptyGif.data(), emptyGif.size(), 1 << 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int64_t budget = c.budget;
        EXPECT_FALSE(decodeLayoutPicture(c.data, c.size, budget).isValid());
        // A refused picture takes nothing from the budget.
        EXPECT_EQ(budget, c.budget);
    }
    // A budget of exactly 64 pixels is enough for the 8 x 8 picture and ends at 0, so only a
    // picture needing more pixels than the budget is refused.
    int64_t exact = 64;
    EXPECT_TRUE(decodeLayoutPicture(png.getData(), png.getSize(), exact).isValid());
    EXPECT_EQ(exact, 0);
}

TEST(LayoutPicture, PixelLimitOfOnePicture)
{
    // A header is all the probe needs: 4097 x 4096 is one row above the limit of one picture.
    juce::MemoryBlock png = encoded(juce::PNGImageFormat(), 1, 1);
    auto* bytes = static_cast<uint8_t*>(png.getData());
    // Writes the sizes big-endian into bytes 16 to 23, where the PNG header keeps width and
    // height; e.g. 4097 becomes 00 00 10 01.
    const auto setSize = [bytes](uint32_t w, uint32_t h)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
            bytes[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
    };
    setSize(4097, 4096);
    // An unbounded budget leaves the per-picture limit as the only thing that can refuse this
    // picture.
    ASSERT_GT(int64_t{4097} * 4096, face::maxImagePixels);
    int64_t budget = INT64_MAX;
    EXPECT_FALSE(decodeLayoutPicture(png.getData(), png.getSize(), budget).isValid());
    // A width of 0x80000000 does not fit a signed 32-bit int, so the probe reports no size.
    setSize(0x80000000u, 1);
    EXPECT_FALSE(probePictureSize(png.getData(), png.getSize()).has_value());
}

TEST(LayoutPicture, DamagedFilesDecodeToNothingOrAPicture)
{
    // Each of JUCE's own readers crashes on some of these (libpng errors, a division by zero in
    // libjpeg, writes past the GIF reader's tables).
    juce::Random random(42);
    std::vector<uint8_t> gifBytes = gif(30, 20);
    for (int i = 0; i < 40; ++i)
        gifBytes.insert(gifBytes.end() - 2, static_cast<uint8_t>(random.nextInt(256)));
    const juce::MemoryBlock files[] = {encoded(juce::PNGImageFormat(), 30, 20),
                                       encoded(juce::JPEGImageFormat(), 30, 20),
                                       juce::MemoryBlock(gifBytes.data(), gifBytes.size())};
    for (const juce::MemoryBlock& file : files)
    {
        std::vector<juce::MemoryBlock> damaged;
        // Prefixes every seven bytes long, starting with the empty one.
        for (size_t cut = 0; cut < file.getSize(); cut += 7)
            damaged.emplace_back(file.getData(), cut);
        // Each of 300 copies has between one and six bytes overwritten; the fixed seed makes every
        // run test the same files.
        for (int round = 0; round < 300; ++round)
        {
            juce::MemoryBlock copy(file);
            for (int k = 0; k < 1 + random.nextInt(6); ++k)
                copy[random.nextInt(static_cast<int>(copy.getSize()))] =
                    static_cast<char>(random.nextInt(256));
            damaged.push_back(copy);
        }
        for (const juce::MemoryBlock& bytes : damaged)
        {
            int64_t budget = 1 << 20;
            const juce::Image picture = decodeLayoutPicture(bytes.getData(), bytes.getSize(), budget);
            // A refused file only has to not crash; a decoded one must have taken exactly its
            // pixel count from the budget, computed in 64 bits.
            if (picture.isValid())
            {
                EXPECT_EQ(budget, (1 << 20) - int64_t{picture.getWidth()} * picture.getHeight());
            }
        }
    }
}
