/*
 * Tests MWaveFile on RIFF WAVE files built byte by byte: open walks the chunk list for the format,
 * sampler and data chunks and refuses any file whose format or sizes cannot hold. readFrames16 and
 * readFramesFloat convert samples of each width after seekFrame, and close keeps the format while
 * reopen opens the same path again. writeEmbedded writes one entry of a header and frames into an
 * MFileStream, and ShortSound, a subclass that holds fewer frames than it claims, shows it failing
 * then. WaveFixture writes the bytes into a temporary folder and opens them.
 */
#include "files/MFileStream.h"
#include "files/MWaveFile.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using testfiles::Bytes;
using testfiles::chunk;
using testfiles::fmtChunk;
using testfiles::riffWave;
using testfiles::smplChunk;

namespace
{
// Four mono 16-bit frames: 100, -200, 300, -400.
std::vector<uint8_t> fourFrames()
{
    return chunk(
        "data",
        Bytes().u16(100).u16(static_cast<uint16_t>(-200)).u16(300).u16(static_cast<uint16_t>(-400)).data);
}

struct WaveFixture
{
    TempFolder folder;
    MWaveFile wave;

    bool open(const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder.path("sound.wav");
        return testfiles::writeFile(path, bytes) && wave.open(path, nullptr, 0);
    }

    // read16 sizes a buffer for frames × channels, seeks to frame 0, then shrinks it to the frames
    // actually read, so a short read shows as a shorter vector.
    std::vector<int16_t> read16(uint64_t frames)
    {
        std::vector<int16_t> values(frames * static_cast<uint64_t>(wave.getNumChannels()));
        wave.seekFrame(0);
        values.resize(static_cast<size_t>(wave.readFrames16(values.data(), frames)) *
                      static_cast<size_t>(wave.getNumChannels()));
        return values;
    }
};
} // namespace

TEST(WaveFile, ASixteenByteFmtChunkIsFollowedByItsNextChunk)
{
    WaveFixture f;
    // The sampler chunk after a 16-byte format chunk still gives root key 61, so the walk went on
    // to the right offset.
    ASSERT_TRUE(f.open(riffWave({fmtChunk(1, 16), smplChunk(61, {{1, 2}}), fourFrames()})));
    EXPECT_EQ(f.wave.getNumChannels(), 1);
    EXPECT_EQ(f.wave.getBytesPerSample(), 2);
    EXPECT_EQ(f.wave.getRootKey(), 61);
    EXPECT_EQ(f.wave.getLengthInFrames(), 4u);
    EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));
}

TEST(WaveFile, OnlyAnInstChunkIsSkippedWithAPadByte)
{
    const std::vector<uint8_t> sevenBytes{1, 2, 3, 4, 5, 6, 7};
    std::vector<uint8_t> paddedInst = chunk("inst", sevenBytes);
    paddedInst.push_back(0);
    // The inst chunk is followed by a pad byte and the junk chunk is not; both files must still
    // reach the data.
    for (const auto& odd : {paddedInst, chunk("junk", sevenBytes)})
    {
        WaveFixture f;
        ASSERT_TRUE(f.open(riffWave({fmtChunk(1, 16), odd, fourFrames()})));
        EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));
    }
}

// Many editors write a LIST chunk of odd size followed by its pad byte, as RIFF asks. The walk
// without pad bytes then reads chunk headers one byte off; the file is walked again with the
// padding. A file in which neither walk finds "fmt " and "data" does not open: its sample is
// missing, not silent.
TEST(WaveFile, OddChunksPaddedTheRiffWayStillLeadToTheData)
{
    const std::vector<uint8_t> nineBytes{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 0};
    std::vector<uint8_t> paddedList = chunk("LIST", nineBytes);
    paddedList.push_back(0);
    std::vector<uint8_t> paddedJunk = chunk("junk", {1, 2, 3});
    paddedJunk.push_back(0);
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> chunks;
        bool opens;
    };
    // "Data lost behind garbage" puts three stray bytes before the data, so neither walk lines up
    // with its header; "odd chunk without its pad byte" opens on the walk without padding.
    const Case cases[] = {
        {"padded LIST before the data", {fmtChunk(1, 16), paddedList, fourFrames()}, true},
        {"padded LIST before the format", {paddedList, fmtChunk(1, 16), fourFrames()}, true},
        {"two padded chunks", {paddedJunk, fmtChunk(1, 16), paddedList, fourFrames()}, true},
        {"odd chunk without its pad byte", {fmtChunk(1, 16), chunk("LIST", nineBytes), fourFrames()}, true},
        {"no data chunk", {fmtChunk(1, 16), paddedList}, false},
        {"data lost behind garbage", {fmtChunk(1, 16), {'x', 'y', 'z'}, fourFrames()}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WaveFixture f;
        EXPECT_EQ(f.open(riffWave(c.chunks)), c.opens);
        if (c.opens)
        {
            EXPECT_EQ(f.wave.getLengthInFrames(), 4u);
            EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));
            // Closing and reopening reads the frames again, so the walk that found the data must
            // hold on reopening too.
            f.wave.close();
            f.wave.reopen();
            EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400})) << "and again on reopening";
        }
    }
}

TEST(WaveFile, TheSamplerChunkGivesTheRootKeyAndOnlyTheFirstLoop)
{
    struct Case
    {
        std::vector<std::pair<uint32_t, uint32_t>> loops;
        bool hasLoop;
        uint64_t loopStart;
        uint64_t loopEnd;
    };
    // The first loop, 1..2, gives start 1 and end 3, one past its stored end; the second, 0..3, is
    // ignored, and without loops hasLoop is false while the root key is still read.
    const Case cases[] = {
        {{{1, 2}, {0, 3}}, true, 1, 3},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        WaveFixture f;
        ASSERT_TRUE(f.open(riffWave({fmtChunk(1, 16), smplChunk(200, c.loops), fourFrames()})));
        EXPECT_TRUE(f.wave.hasRootKey());
        EXPECT_EQ(f.wave.getRootKey(), 200);
        EXPECT_EQ(f.wave.hasLoop(), c.hasLoop);
        EXPECT_EQ(f.wave.getLoopStart(), c.loopStart);
        EXPECT_EQ(f.wave.getLoopEnd(), c.loopEnd);
    }
}

TEST(WaveFile, SamplesOfEveryWidthConvertToFloatAndSixteenBits)
{
    struct Case
    {
        const char* what;
        int bits;
        std::vector<uint8_t> data;  // two channels, one frame
        std::vector<float> asFloat; // empty: no float reading
        std::vector<int16_t> as16;  // empty: no 16-bit reading
    };
    // 8-bit samples are unsigned around 128: 255 gives 127/128 and 127 × 256 = 32512, 0 gives -1.0
    // and -32768. 32-bit keeps its top 16 bits, so 0xFFFFFFFF gives -1 and 0x0000FFFF gives 0.
    // 64-bit reads neither way.
    const Case cases[] = {
        {"8-bit", 8, {128, 0}, {0.0f, -1.0f}, {0, -32768}},
        {"8-bit top", 8, {255, 129}, {127.0f / 128.0f, 1.0f / 128.0f}, {32512, 256}},
        {"16-bit", 16, Bytes().u16(0x8000).u16(1).data, {-1.0f, 1.0f / 32768.0f}, {-32768, 1}},
        {"24-bit",
         24,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         {-1.0f / 8388608.0f, 8388607.0f / 8388608.0f},
         {0, 32767}},
        // 32-bit values keep their top 16 bits: a 16-bit instrument plays them too.
        {"32-bit", 32, Bytes().u32(0x80000000u).u32(0x40000000u).data, {-1.0f, 0.5f}, {-32768, 16384}},
        {"32-bit small",
         32,
         Bytes().u32(0xFFFFFFFFu).u32(0x0000FFFFu).data,
         {-1.0f / 2147483648.0f, 65535.0f / 2147483648.0f},
         {-1, 0}},
        {"64-bit", 64, Bytes().u32(0).u32(0x80000000u).u32(0).u32(0x40000000u).data, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WaveFixture f;
        ASSERT_TRUE(f.open(riffWave({fmtChunk(2, c.bits), chunk("data", c.data)})));

        // Both buffers start at values no conversion gives here, so a refused read is seen to
        // write nothing.
        std::vector<float> floats(2, 9.0f);
        f.wave.seekFrame(0);
        if (c.asFloat.empty())
        {
            EXPECT_EQ(f.wave.readFramesFloat(floats.data(), 1), 0);
            EXPECT_EQ(floats, (std::vector<float>{9.0f, 9.0f}));
        }
        else
        {
            ASSERT_EQ(f.wave.readFramesFloat(floats.data(), 1), 1);
            EXPECT_EQ(floats, c.asFloat);
        }

        std::vector<int16_t> shorts(2, 999);
        f.wave.seekFrame(0);
        const int64_t read = f.wave.readFrames16(shorts.data(), 1);
        if (c.as16.empty())
        {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(shorts, (std::vector<int16_t>{999, 999}));
        }
        else
        {
            EXPECT_EQ(read, 1);
            EXPECT_EQ(shorts, c.as16);
        }
    }
}

TEST(WaveFile, ReadsLargerThanTheStagingBufferGoInPassesAndReturnTheFullCount)
{
    constexpr uint64_t frames = 100000;
    // Both pass lengths named below come to 264600 bytes: 44100 frames × 6 bytes for 24-bit
    // stereo, 66150 × 4 for 16-bit stereo.
    for (const int bits : {16, 24})
    {
        SCOPED_TRACE(bits);
        TempFolder folder;
        const std::string path = folder.path("long.wav");
        ASSERT_TRUE(pack::writeWav(path, testfiles::rampAudio(frames, 2, bits)));
        MWaveFile wave;
        ASSERT_TRUE(wave.open(path, nullptr, 0));

        std::vector<float> floats(frames * 2);
        wave.seekFrame(0);
        ASSERT_EQ(wave.readFramesFloat(floats.data(), frames), static_cast<int64_t>(frames));
        std::vector<int16_t> shorts(frames * 2);
        wave.seekFrame(0);
        ASSERT_EQ(wave.readFrames16(shorts.data(), frames), static_cast<int64_t>(frames));

        // Frames on both sides of every pass boundary (44100 frames of 24-bit stereo, 66150 of 16-bit).
        for (const uint64_t frame : {0u, 44099u, 44100u, 66149u, 66150u, 88200u, 99999u})
            for (int c = 0; c < 2; ++c)
            {
                const int32_t expected = testfiles::rampValue(frame, c);
                EXPECT_EQ(shorts[frame * 2 + static_cast<uint64_t>(c)], expected) << frame;
                EXPECT_EQ(floats[frame * 2 + static_cast<uint64_t>(c)],
                          static_cast<float>(expected) / 32768.0f)
                    << frame;
            }
    }
}

TEST(WaveFile, PaddedFramesAreReadValueByValueAndNeverPastTheDestination)
{
    // Stereo 16-bit frames of 6 bytes: a straight copy would write 50% more than the destination holds.
    Bytes data;
    // Each 6-byte frame holds the two samples and then 0xEEEE, which must be skipped.
    for (uint16_t f = 0; f < 3; ++f)
        data.u16(f).u16(static_cast<uint16_t>(100 + f)).u16(0xEEEE);
    WaveFixture f;
    // A block align of 6 with two 16-bit samples gives 18 / 6 = 3 frames.
    ASSERT_TRUE(f.open(riffWave({fmtChunk(2, 16, 6), chunk("data", data.data)})));
    EXPECT_EQ(f.wave.getLengthInFrames(), 3u);
    EXPECT_EQ(f.read16(3), (std::vector<int16_t>{0, 100, 1, 101, 2, 102}));
}

TEST(WaveFile, TheChunkListEndsAtTheRiffSize)
{
    std::vector<uint8_t> inside = riffWave({fmtChunk(1, 16), fourFrames()});
    // The RIFF size counts everything after its id and size field, 8 bytes, so this size ends the
    // list before the sampler chunk appended below.
    const int64_t riffSize = static_cast<int64_t>(inside.size()) - 8;
    WaveFixture f;
    ASSERT_TRUE(f.open(riffWave({fmtChunk(1, 16), fourFrames(), smplChunk(61, {{0, 1}})}, riffSize)));
    // The sampler chunk lies past the RIFF size and is not read.
    EXPECT_FALSE(f.wave.hasRootKey());
    EXPECT_FALSE(f.wave.hasLoop());
}

TEST(WaveFile, ADataChunkBeforeTheFmtChunkStillHasItsFrames)
{
    WaveFixture f;
    ASSERT_TRUE(f.open(riffWave({fourFrames(), fmtChunk(1, 16)})));
    EXPECT_EQ(f.wave.getLengthInFrames(), 4u);
    EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));
}

TEST(WaveFile, FilesWhoseFormatOrSizesCannotBeRightDoNotOpen)
{
    std::vector<uint8_t> notRiff = riffWave({fmtChunk(1, 16), fourFrames()});
    notRiff[0] = 'X';
    std::vector<uint8_t> notWave = riffWave({fmtChunk(1, 16), fourFrames()});
    notWave[8] = 'X';
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each file breaks one rule: its header ids, its format or channel count, its block align
    // against its samples, a missing chunk, or a size running past the end of the file.
    const Case cases[] = {
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"float format", riffWave({fmtChunk(1, 32, -1, 16, 3), fourFrames()})},
        {"extensible format", riffWave({fmtChunk(2, 16, -1, 16, 0xFFFE), fourFrames()})},
        {"three channels", riffWave({fmtChunk(3, 16), fourFrames()})},
        {"no channels", riffWave({fmtChunk(0, 16), fourFrames()})},
        {"zero block align", riffWave({fmtChunk(1, 4, 0), fourFrames()})},
        {"frame smaller than its samples", riffWave({fmtChunk(2, 16, 2), fourFrames()})},
        {"no fmt chunk", riffWave({fourFrames()})},
        {"frames past the end of the file", riffWave({fmtChunk(1, 16), chunk("data", {1, 2, 3, 4}, 4000)})},
        {"chunk size of 2 GiB", riffWave({fmtChunk(1, 16), chunk("junk", {}, 0x80000000), fourFrames()})},
        {"empty file", {}},
    };
    for (const Case& c : cases)
    {
        WaveFixture f;
        EXPECT_FALSE(f.open(c.bytes)) << c.what;
        // A refused file is left closed, not half open.
        EXPECT_FALSE(f.wave.isOpen()) << c.what;
    }
}

// WAVE_FORMAT_EXTENSIBLE: the format tag 0xFFFE names its real format by the sub-format GUID at
// the end of a 40-byte "fmt " chunk. Many editors write 24-bit and stereo files this way.
namespace
{
const std::vector<uint8_t> pcmGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The chunk body is 18 bytes of the format plus the extension: with 22 extension bytes that is the
// 40-byte format; with 0 no sub-format follows.
std::vector<uint8_t> extensibleFmtChunk(int channels, int bits, uint16_t subFormat,
                                        const std::vector<uint8_t>& guidTail = pcmGuidTail,
                                        uint16_t extensionBytes = 22)
{
    const int align = channels * bits / 8;
    Bytes b;
    b.u16(0xFFFE)
        .u16(static_cast<uint16_t>(channels))
        .u32(44100)
        .u32(static_cast<uint32_t>(44100 * align))
        .u16(static_cast<uint16_t>(align))
        .u16(static_cast<uint16_t>(bits))
        .u16(extensionBytes);
    if (extensionBytes >= 22)
        b.u16(static_cast<uint16_t>(bits)).u32(channels == 2 ? 3 : 4).u16(subFormat).append(guidTail);
    return chunk("fmt ", b.data);
}
} // namespace

TEST(WaveFile, ExtensibleFilesOfIntegerPcmReadAsPlainPcm)
{
    // One stereo 24-bit frame: 0x800000 reads as -1.0 and 0x7FFFFF as 8388607/8388608.
    const std::vector<uint8_t> stereo24 = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F};
    WaveFixture f;
    ASSERT_TRUE(
        f.open(riffWave({extensibleFmtChunk(2, 24, 1), chunk("data", stereo24), smplChunk(62, {{0, 0}})})));
    EXPECT_EQ(f.wave.getNumChannels(), 2);
    EXPECT_EQ(f.wave.getBytesPerSample(), 3);
    EXPECT_EQ(f.wave.getLengthInFrames(), 1u);
    EXPECT_EQ(f.wave.getRootKey(), 62) << "the chunks after a 40-byte format are read";
    std::vector<float> floats(2);
    f.wave.seekFrame(0);
    ASSERT_EQ(f.wave.readFramesFloat(floats.data(), 1), 1);
    EXPECT_EQ(floats, (std::vector<float>{-1.0f, 8388607.0f / 8388608.0f}));

    WaveFixture mono;
    ASSERT_TRUE(mono.open(riffWave({extensibleFmtChunk(1, 16, 1), fourFrames()})));
    EXPECT_EQ(mono.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));

    // Changing only the last byte keeps the sub-format number but names another family.
    std::vector<uint8_t> otherGuid = pcmGuidTail;
    otherGuid.back() = 0x72;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> fmt;
    };
    const Case refused[] = {
        {"float sub-format", extensibleFmtChunk(1, 32, 3)},
        {"a sub-format of another family", extensibleFmtChunk(1, 16, 1, otherGuid)},
        {"no room for the sub-format", extensibleFmtChunk(1, 16, 1, pcmGuidTail, 0)},
        {"three channels", extensibleFmtChunk(3, 16, 1)},
    };
    for (const Case& c : refused)
    {
        WaveFixture r;
        EXPECT_FALSE(r.open(riffWave({c.fmt, fourFrames()}))) << c.what;
    }
}

TEST(WaveFile, CountsAndSizesBeyondTheFileEndTheChunkListWithoutHanging)
{
    // A sampler chunk with room for one loop record that claims 0xFFFFFFFF loops.
    const std::vector<uint8_t> manyLoops =
        chunk("smpl", Bytes().zeros(12).u32(60).zeros(12).u32(0xFFFFFFFFu).u32(0).zeros(24).data);
    const std::vector<uint8_t> manyCues = chunk("cue ", Bytes().u32(0xFFFFFFFFu).data);
    for (const auto& last : {manyLoops, manyCues, std::vector<uint8_t>{}})
    {
        WaveFixture f;
        // A RIFF size of 0xFFFFFFF0 runs far past the file, so the walk must stop at the file's
        // end.
        ASSERT_TRUE(f.open(riffWave({fmtChunk(1, 16), fourFrames(), last}, 0xFFFFFFF0)));
        EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));
    }
}

TEST(WaveFile, AClosedFileKeepsItsFormatAndReopensAtItsPath)
{
    WaveFixture f;
    // The sixth argument gives 22050 as the sample rate, read back below after closing.
    ASSERT_TRUE(f.open(riffWave({fmtChunk(1, 16, -1, 16, 1, 22050), fourFrames()})));
    f.wave.close();
    EXPECT_FALSE(f.wave.isOpen());
    EXPECT_EQ(f.wave.getSampleRate(), 22050);
    EXPECT_EQ(f.wave.getLengthInFrames(), 4u);
    int16_t value = 0;
    // A closed file reads no frames.
    EXPECT_EQ(f.wave.readFrames16(&value, 1), 0);

    f.wave.reopen();
    ASSERT_TRUE(f.wave.isOpen());
    EXPECT_EQ(f.read16(4), (std::vector<int16_t>{100, -200, 300, -400}));
    // The name is the file's own, without its folder.
    EXPECT_EQ(f.wave.getFileName(), "sound.wav");
}

TEST(WaveFile, WriteEmbeddedStoresTheSoundAsOneEntryInEitherFormat)
{
    TempFolder folder;
    const std::string wavPath = folder.path("sound.wav");
    // Two 24-bit stereo frames: 0x800000 and 0x400000, then a frame of zeros.
    ASSERT_TRUE(
        testfiles::writeFile(wavPath, riffWave({fmtChunk(2, 24, -1, 16, 1, 48000),
                                                chunk("data", {0, 0, 0x80, 0, 0, 0x40, 0, 0, 0, 0, 0, 0})})));
    for (const int32_t bytesPerSample : {2, 4})
    {
        MWaveFile wave;
        ASSERT_TRUE(wave.open(wavPath, nullptr, 0));
        // writeEmbedded is called on a closed file; it opens the sound itself and closes it again.
        wave.close();
        const std::string entryPath = folder.path("entry.bin");
        {
            MFileStream out;
            ASSERT_TRUE(out.open(entryPath, MFileStream::Mode::write));
            EXPECT_TRUE(wave.writeEmbedded(out, bytesPerSample));
        }
        EXPECT_FALSE(wave.isOpen()) << "a sound opened to be written is closed again";

        Bytes expected;
        // The entry header is bytes per sample, rate, channels, a zero and the frame count 2;
        // 16-bit frames keep the top 16 bits (0x8000, 0x4000), 4-byte frames hold -1.0 and 0.5.
        expected.i32(bytesPerSample).i32(48000).i32(2).i32(0).i64(2);
        if (bytesPerSample == 2)
            expected.u16(0x8000).u16(0x4000).u16(0).u16(0);
        else
            expected.fixed(-1.0f).fixed(0.5f).fixed(0.0f).fixed(0.0f);
        EXPECT_EQ(testfiles::readFile(entryPath), expected.data);
    }
}

namespace
{
// A sound that says it holds more frames than it delivers, as a file cut short or of a width that
// cannot be converted does.
class ShortSound final : public MWaveFile
{
public:
    // Claims a length of frames but delivers only deliveredFrames, after which each read returns
    // fewer frames or none.
    ShortSound(uint64_t frames, uint64_t deliveredFrames) : length(frames), delivered(deliveredFrames) {}
    bool open(const std::string&, MFileStream*, int64_t) override { return true; }
    bool isOpen() const override { return true; }
    uint64_t getLengthInFrames() const override { return length; }
    int32_t getNumChannels() const override { return 1; }
    // Any seek goes back to the first frame.
    void seekFrame(uint64_t) override { position = 0; }
    int64_t readFrames16(int16_t* dest, uint64_t frames) override { return deliver(dest, frames); }
    int64_t readFramesFloat(float* dest, uint64_t frames) override { return deliver(dest, frames); }

private:
    template <typename T>
    int64_t deliver(T* dest, uint64_t frames)
    {
        // Takes as many frames as asked for, up to those still left to deliver; the inner min
        // keeps the subtraction from wrapping should position pass delivered.
        const uint64_t count = std::min(frames, delivered - std::min(delivered, position));
        std::fill_n(dest, count, T{});
        position += count;
        return static_cast<int64_t>(count);
    }

    const uint64_t length;
    const uint64_t delivered;
    uint64_t position = 0;
};
} // namespace

TEST(WaveFile, WriteEmbeddedFailsWhenTheSoundDeliversFewerFramesThanItHolds)
{
    struct Case
    {
        uint64_t length;
        uint64_t delivered;
        int32_t bytesPerSample;
        bool written;
    };
    // Any shortfall fails, even to zero frames delivered, and 3 bytes per sample fails even when
    // every frame arrives.
    const Case cases[] = {
        {100, 100, 2, true}, {100, 99, 2, false},     {40000, 20000, 2, false},
        {100, 0, 4, false},  {40000, 40000, 4, true}, {100, 100, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.delivered) + " of " + std::to_string(c.length) + " frames, " +
                     std::to_string(c.bytesPerSample) + " bytes");
        TempFolder folder;
        MFileStream out;
        ASSERT_TRUE(out.open(folder.path("entry.bin"), MFileStream::Mode::write));
        ShortSound sound(c.length, c.delivered);
        EXPECT_EQ(sound.writeEmbedded(out, c.bytesPerSample), c.written);
    }
}
