/*
 * Checks how MEmbeddedSoundFile reads a sound entry that lies at an offset inside an open
 * MFileStream. stereoEntry builds the bytes: leading zeros, a 24-byte header, then 4-byte stereo
 * frames. EntryFixture writes those bytes to a temporary file and opens the stream that each entry
 * is handed. The tests cover where frames are found, which headers fail to open, that reading in
 * float gives nothing, and that the position-taking readFrames leaves the shared stream where it
 * was.
 */
#include "files/MEmbeddedSoundFile.h"
#include "files/MFileStream.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using testfiles::Bytes;

namespace
{
// An entry of stereo 16-bit frames whose frame f holds (f, -f), after some leading bytes.
constexpr int64_t leadingBytes = 10;

// storedFrames lets the header claim a count other than the frames written. The other parameters
// let a case pick a sample size or channel count that the entry refuses.
Bytes stereoEntry(int64_t frames, int32_t bytesPerSample = 2, int32_t channels = 2,
                  std::optional<int64_t> storedFrames = {})
{
    Bytes b;
    b.zeros(leadingBytes);
    // Header: bytes per sample, the rate 44100, channels, a zero field and the 64-bit frame count,
    // so 4 × 4 + 8 = 24 bytes.
    b.i32(bytesPerSample).i32(44100).i32(channels).i32(0).i64(storedFrames.value_or(frames));
    for (int64_t f = 0; f < frames; ++f)
        b.u16(static_cast<uint16_t>(f)).u16(static_cast<uint16_t>(-f));
    return b;
}

struct EntryFixture
{
    TempFolder folder;
    MFileStream stream;

    MFileStream* write(const Bytes& bytes)
    {
        const std::string path = folder.path("instrument.vrq");
        // Gives nullptr when the write or the open fails. The stream belongs to the fixture, which
        // each test declares before its entry, so the stream outlives the entry.
        return testfiles::writeFile(path, bytes.data) && stream.open(path) ? &stream : nullptr;
    }
};
} // namespace

TEST(EmbeddedSoundFile, FramesAreFoundByTheEntryArithmetic)
{
    EntryFixture f;
    MFileStream* stream = f.write(stereoEntry(1000));
    ASSERT_NE(stream, nullptr);
    MEmbeddedSoundFile entry;
    ASSERT_TRUE(entry.open("", stream, leadingBytes));
    // 24 header bytes plus 1000 frames × 2 channels × 2 bytes.
    EXPECT_EQ(entry.getStoredSize(), 24u + 4000u);
    EXPECT_EQ(entry.getLengthInFrames(), 1000u);
    EXPECT_EQ(entry.getNumChannels(), 2);

    entry.seekFrame(999);
    // Frame 999 starts at 10 leading + 24 header + 999 × 4 = 4030.
    EXPECT_EQ(stream->position(), leadingBytes + 24 + 3996);
    int16_t frame[2] = {};
    ASSERT_EQ(entry.readFrames16(frame, 1), 1);
    EXPECT_EQ(frame[0], 999);
    EXPECT_EQ(frame[1], -999);
}

TEST(EmbeddedSoundFile, EntriesThatCannotBeRightDoNotOpen)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes cutShort = stereoEntry(0);
    // The 34 bytes of a frameless entry cut to 30 leave 20 header bytes, halfway through the frame
    // count.
    cutShort.data.resize(leadingBytes + 20);
    const Case cases[] = {
        {"3 bytes per sample", stereoEntry(4, 3)},
        {"three channels", stereoEntry(4, 2, 3)},
        {"no channels", stereoEntry(4, 2, 0)},
        {"frames past the end of the file", stereoEntry(4, 2, 2, 5)},
        {"negative frame count", stereoEntry(4, 2, 2, -5)},
        {"header cut short", cutShort},
    };
    for (const Case& c : cases)
    {
        EntryFixture f;
        MFileStream* stream = f.write(c.bytes);
        ASSERT_NE(stream, nullptr);
        MEmbeddedSoundFile entry;
        EXPECT_FALSE(entry.open("", stream, leadingBytes)) << c.what;
        EXPECT_FALSE(entry.isOpen()) << c.what;
    }
    MEmbeddedSoundFile noStream;
    EXPECT_FALSE(noStream.open("", nullptr, 0));
}

TEST(EmbeddedSoundFile, ReadingInTheOtherFormatGivesNothing)
{
    EntryFixture f;
    MFileStream* stream = f.write(stereoEntry(4));
    ASSERT_NE(stream, nullptr);
    MEmbeddedSoundFile entry;
    ASSERT_TRUE(entry.open("", stream, leadingBytes));
    // Prefilled with 3.0f so an unchanged buffer proves nothing was written.
    std::vector<float> dest(8, 3.0f);
    entry.seekFrame(0);
    EXPECT_EQ(entry.readFramesFloat(dest.data(), 4), 0);
    EXPECT_EQ(dest, std::vector<float>(8, 3.0f));
}

// The engine's reads find frames at their place in the file and leave the shared stream as it was:
// a load reads one entry's frames on a second thread while it reads on through that stream.
TEST(EmbeddedSoundFile, TheEnginesReadsLeaveTheSharedStreamWhereItWas)
{
    EntryFixture f;
    MFileStream* stream = f.write(stereoEntry(1000));
    ASSERT_NE(stream, nullptr);
    MEmbeddedSoundFile entry;
    ASSERT_TRUE(entry.open("", stream, leadingBytes));
    // Seeking to 3 and reading 2 bytes leaves the stream at 5, inside the leading zeros; each case
    // checks it is still 5.
    ASSERT_TRUE(stream->seek(3));
    uint8_t before[2] = {};
    ASSERT_EQ(stream->read(before, sizeof before), sizeof before);

    struct Case
    {
        const char* what;
        uint64_t frame;
        uint64_t count;
        bool sixteenBit;
        uint64_t frames;
    };
    // Asking for 5 frames from frame 998 gives only 998 and 999. At 1 << 62 frames, × 4 bytes is
    // 2^64, which wraps to 0 in 64 bits, so a plainly multiplied offset would land on frame 0; the
    // read must return none.
    const Case cases[] = {
        {"inside the entry", 500, 3, true, 3},
        {"cut at the end of the file", 998, 5, true, 2},
        {"past the end of the file", 1000, 1, true, 0},
        {"at a frame no file can hold", uint64_t{1} << 62, 1, true, 0},
        {"in the other format", 0, 4, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The 0x7777 filler stands where no frame was written; only the first c.frames pairs are
        // checked.
        std::vector<int16_t> dest(2 * c.count, 0x7777);
        EXPECT_EQ(entry.readFrames(c.frame, c.count, c.sixteenBit, dest.data()), c.frames);
        for (uint64_t i = 0; i < c.frames; ++i)
        {
            EXPECT_EQ(dest[2 * i], static_cast<int16_t>(c.frame + i));
            EXPECT_EQ(dest[2 * i + 1], static_cast<int16_t>(-static_cast<int64_t>(c.frame + i)));
        }
        EXPECT_EQ(stream->position(), 5);
    }
    uint8_t after = 0;
    ASSERT_EQ(stream->read(&after, 1), 1u);
    EXPECT_EQ(after, 0) << "the stream reads on from where it was: the leading zeros";
}
