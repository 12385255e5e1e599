/*
 * Tests how sampleFromWave builds an MSample from a WAV file and how that sample's frames are held
 * and read back. SampleFixture sets the instrument's streaming, head length and 16-bit flags in
 * its constructor, before any sample is made, because the sample takes its layout from that
 * record. A held sample keeps every frame, while a streamed one keeps only a head of
 * streamBufferFrames frames from record.start. readWindow then fills a caller's window from the
 * file, wrapping at the loop and repeating the last frame past the sound's end.
 * allocateFrameMemory and releaseFrameMemory are checked separately for huge-page alignment and
 * for giving back every page.
 */
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/MSoundFile.h"
#include "files/SampleSound.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using testfiles::rampValue;

namespace
{
// Windows and their expected copies are both filled with this value before a read, so any slot
// readWindow leaves alone compares equal and any stray write shows.
constexpr int16_t untouched = 0x7777;

// An instrument whose samples hold 16-bit frames, streamed with the given head or held whole.
struct SampleFixture
{
    TempFolder folder;
    MInstrument instrument;

    // The defaults give a streamed sample with a 50-frame head of 16-bit frames; tests pass false
    // for a sound held whole or for float frames.
    explicit SampleFixture(bool streaming = true, int32_t bufferFrames = 50, bool sixteenBit = true)
    {
        instrument.record.diskStreaming = streaming ? 1 : 0;
        instrument.record.streamBufferFrames = bufferFrames;
        instrument.record.sixteenBit = sixteenBit ? 1 : 0;
    }

    // A failed write fails the test but still returns the path, so the sample built from it shows
    // loaded as false.
    std::string wav(const pack::WavAudio& audio, const std::string& name = "sound.wav")
    {
        const std::string path = folder.path(name);
        EXPECT_TRUE(pack::writeWav(path, audio));
        return path;
    }

    std::unique_ptr<MSample> sample(const std::string& path) { return sampleFromWave(instrument, path); }
};
} // namespace

TEST(SampleFrames, ASampleTakesItsRecordAndFormatFromItsWavFile)
{
    SampleFixture f(false);
    pack::WavAudio audio = testfiles::rampAudio(100, 1);
    audio.sampleRate = 22050;
    audio.rootKey = 200;
    audio.loops = {{10, 19}};
    // The root key 200 becomes -56 (200 - 256), the WAV loop 10..19 becomes loopStart 10 and
    // loopEnd 20, one past the file's last loop frame, and end is the last frame index, 99.
    const auto s = f.sample(f.wav(audio));

    ASSERT_TRUE(s->loaded);
    EXPECT_TRUE(s->mono);
    EXPECT_EQ(s->lengthInFrames, 100u);
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(s->soundSampleRate, 22050);
    EXPECT_EQ(s->record.end, 99u);
    EXPECT_EQ(s->record.loopMode, loopModeLoop);
    EXPECT_EQ(s->record.loopStart, 10u);
    EXPECT_EQ(s->record.loopEnd, 20u);
    EXPECT_EQ(s->record.rootKey, -56) << "the root key byte is taken as a signed 8-bit value";
    EXPECT_EQ(s->record.release, 100.0f);
    ASSERT_EQ(s->frames16.size(), 100u);
    EXPECT_EQ(s->frames16[99], rampValue(99, 0));
}

TEST(SampleFrames, WithoutALoopTheLoopEndIsTheEnd)
{
    SampleFixture f(false, 50, false);
    // Stereo with the 16-bit flag off fills framesFloat with 30 × 2 = 60 interleaved values, each
    // the ramp value divided by 32768, and leaves frames16 empty.
    const auto s = f.sample(f.wav(testfiles::rampAudio(30, 2)));
    ASSERT_TRUE(s->loaded);
    EXPECT_FALSE(s->mono);
    EXPECT_EQ(s->record.loopMode, loopModeNone);
    EXPECT_EQ(s->record.loopEnd, 29u);
    EXPECT_EQ(s->record.rootKey, 0);
    ASSERT_EQ(s->framesFloat.size(), 60u);
    EXPECT_EQ(s->framesFloat[59], static_cast<float>(rampValue(29, 1)) / 32768.0f);
    EXPECT_TRUE(s->frames16.empty());
}

TEST(SampleFrames, ASampleWhoseFileDoesNotOpenHoldsNoFrames)
{
    SampleFixture f;
    // Nothing is written at this path, so the sample stays unloaded with both frame vectors empty.
    const auto s = f.sample(f.folder.path("missing.wav"));
    EXPECT_FALSE(s->loaded);
    EXPECT_FALSE(s->mono) << "a WAV file that did not open counts as stereo";
    EXPECT_TRUE(s->frames16.empty());
    EXPECT_TRUE(s->framesFloat.empty());
}

TEST(SampleFrames, AStreamedSampleHoldsItsHeadFromItsStart)
{
    SampleFixture f(true, 50);
    const auto s = f.sample(f.wav(testfiles::rampAudio(300, 1)));
    ASSERT_TRUE(s->loaded);
    ASSERT_EQ(s->frames16.size(), 50u);
    EXPECT_EQ(s->frames16[0], rampValue(0, 0));

    // preloadHead reads the head again from the new start: start 120 with a 50-frame head gives
    // frames 120 through 169.
    s->record.start = 120;
    s->preloadHead();
    ASSERT_EQ(s->frames16.size(), 50u);
    EXPECT_EQ(s->frames16[0], rampValue(120, 0));
    EXPECT_EQ(s->frames16[49], rampValue(169, 0));
}

TEST(SampleFrames, FrameMemoryOfAHugePageOrMoreStartsOnOneAndIsGivenBackWhole)
{
    // 2 MiB, 2,097,152 bytes; the sizes below run one under, exactly on, just over and far over
    // it.
    constexpr size_t hugePage = size_t{2} << 20;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mincore fails with ENOMEM where nothing is mapped.
    const auto mapped = [&](const uint8_t* at, size_t bytes)
    {
        // mincore wants one status byte for each system page, so the length is rounded up to whole
        // pages.
        std::vector<unsigned char> resident((bytes + page - 1) / page);
        return mincore(const_cast<uint8_t*>(at), bytes, resident.data()) == 0;
    };
    for (const size_t bytes : {hugePage - 1, hugePage, hugePage + 1, 3 * hugePage + 12345, 32 * hugePage})
    {
        SCOPED_TRACE(bytes);
        auto* memory = static_cast<uint8_t*>(allocateFrameMemory(bytes));
        ASSERT_NE(memory, nullptr);
        memory[0] = 1;
        memory[bytes - 1] = 2;
        // Memory below a huge page is only written at both ends and given back; alignment and
        // mapping are checked from one huge page up.
        if (bytes < hugePage)
        {
            releaseFrameMemory(memory, bytes);
            continue;
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % hugePage, 0u);
        // With 4096-byte pages, 3 × 2 MiB + 12345 bytes rounds up to 3 × 2 MiB + 16384, four pages
        // past the last whole huge page.
        const size_t pages = (bytes + page - 1) / page * page;
        EXPECT_TRUE(mapped(memory, pages));
        EXPECT_FALSE(mapped(memory + pages, page)) << "the huge page mapped over goes back at once";
        releaseFrameMemory(memory, bytes);
        // After release neither the first nor the last page of the block is still mapped.
        EXPECT_FALSE(mapped(memory, page));
        EXPECT_FALSE(mapped(memory + pages - page, page));
    }
}

TEST(SampleFrames, AWholeSoundLargerThanAHugePageIsReadIntoItsFrames)
{
    SampleFixture f(false);
    constexpr uint64_t frames = 700000; // 2.8 MB of stereo 16-bit frames
    const auto s = f.sample(f.wav(testfiles::rampAudio(frames, 2)));
    ASSERT_TRUE(s->loaded);
    // readFrames fills a separate MSampleFrames from the file; 700000 stereo frames come to
    // 2,800,000 bytes, above the 2,097,152 of a huge page.
    MSampleFrames read;
    ASSERT_TRUE(s->readFrames(read));
    ASSERT_EQ(read.frames16.size(), 2 * frames);
    // The first, middle and last frames are checked on both channels at interleaved index 2 ×
    // frame + channel.
    for (const uint64_t frame : {uint64_t{0}, frames / 2, frames - 1})
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(read.frames16[2 * frame + static_cast<uint64_t>(channel)], rampValue(frame, channel));
}

namespace
{
// A stretch of frames expected in a window, repeated `times` times.
struct FrameRun
{
    // First frame index of the run.
    uint64_t from;
    // Frames in one pass of the run.
    uint64_t count;
    // Passes of the same run written back to back, as one per whole loop.
    uint64_t times = 1;
};

struct WindowCase
{
    const char* what;
    int32_t loopMode;
    uint64_t loopStart;
    uint64_t loopEnd;
    int32_t bufferFrames;
    uint64_t startFrame;
    // The frame readWindow must return, where the following window begins.
    uint64_t next;
    std::vector<FrameRun> runs;
    // The rest of the window holds the sound's last frame, as reads from memory give past the end;
    // otherwise it stays as it was.
    bool reachesPastTheSound = false;
};
} // namespace

TEST(SampleFrames, WindowsFollowTheLoopWithoutEverLeavingTheSoundOrTheDestination)
{
    constexpr uint64_t soundFrames = 3000;
    // Case "crosses the loop end" traced: from 1500 the window takes 500 frames up to 2000, then
    // 43 whole loops of 1000 (43000), then 600 more, for 500 + 43000 + 600 = 44100 frames, and
    // returns 1600. A start past the loop end maps back into the loop: 260 with loop 100..200
    // reads 160..199, then 100..109, and returns 110. A loop of no length and loop modes none and
    // one-shot never wrap.
    const WindowCase cases[] = {
        {"ends exactly at the loop end", loopModeLoop, 100, 200, 50, 150, 200, {{150, 50}}},
        {"no loop: no wrap past the loop end", loopModeNone, 100, 200, 50, 180, 230, {{180, 50}}},
        {"one-shot: no wrap past the loop end", loopModeOneShot, 100, 200, 50, 180, 230, {{180, 50}}},
        {"crosses the loop end",
         loopModeLoop,
         1000,
         2000,
         44100,
         1500,
         1600,
         {{1500, 500}, {1000, 1000, 43}, {1000, 600}}},
        {"loop shorter than the window",
         loopModeLoop,
         100,
         110,
         44100,
         105,
         105,
         {{105, 5}, {100, 10, 4409}, {100, 5}}},
        // A looping voice that reached the loop's end goes on from its start.
        {"starts at the loop end", loopModeLoop, 100, 200, 50, 200, 150, {{100, 50}}},
        {"starts past the loop end", loopModeLoop, 100, 200, 50, 260, 110, {{160, 40}, {100, 10}}},
        {"starts at the end of a loop shorter than the window",
         loopModeLoop,
         100,
         110,
         25,
         110,
         105,
         {{100, 10, 2}, {100, 5}}},
        {"loop of no length", loopModeLoop, 150, 150, 50, 140, 190, {{140, 50}}},
        {"loop mode above 2 wraps too", 7, 100, 200, 50, 190, 140, {{190, 10}, {100, 40}}},
        {"reaches the end of the sound", loopModeNone, 0, 0, 50, 2980, 3000, {{2980, 20}}, true},
        {"starts beyond the sound", loopModeNone, 0, 0, 50, 5000, 5000, {}, true},
        {"starts far beyond any file",
         loopModeNone,
         0,
         0,
         50,
         ~uint64_t{0} - 10,
         ~uint64_t{0} - 10,
         {},
         true},
    };

    TempFolder folder;
    const std::string path = folder.path("ramp.wav");
    // One WAV file of 3000 mono ramp frames serves every case.
    ASSERT_TRUE(pack::writeWav(path, testfiles::rampAudio(soundFrames, 1)));
    for (const WindowCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case builds its own sample so that its window length is taken from the instrument
        // record.
        SampleFixture f(true, c.bufferFrames);
        const auto s = sampleFromWave(f.instrument, path);
        ASSERT_TRUE(s->loaded);
        // The loop fields are set after loading, replacing any loop the file gave.
        s->record.loopMode = c.loopMode;
        s->record.loopStart = c.loopStart;
        s->record.loopEnd = c.loopEnd;

        // One frame of guard after the window.
        std::vector<int16_t> window(static_cast<size_t>(c.bufferFrames) + 1, untouched);
        EXPECT_EQ(s->readWindow(c.startFrame, window.data()), c.next);

        // Runs are laid out in order, then a case reaching past the sound fills the rest of the
        // window, up to bufferFrames, with frame 2999; the guard slot always stays untouched.
        std::vector<int16_t> expected(window.size(), untouched);
        size_t at = 0;
        for (const FrameRun& run : c.runs)
            for (uint64_t t = 0; t < run.times; ++t)
                for (uint64_t i = 0; i < run.count; ++i)
                    expected[at++] = static_cast<int16_t>(rampValue(run.from + i, 0));
        while (c.reachesPastTheSound && at < static_cast<size_t>(c.bufferFrames))
            expected[at++] = static_cast<int16_t>(rampValue(soundFrames - 1, 0));
        EXPECT_EQ(window, expected);
    }
}

// What a window holds past the sound's end must not depend on what the buffer held before: the
// interpolation of a voice near its end reads a frame or two there.
TEST(SampleFrames, AWindowPastTheSoundsEndHoldsItsLastFrameWhateverTheBufferHeld)
{
    SampleFixture f(true, 64);
    // The sound has 140 stereo frames and the window 64, so a window from 128 holds 12 real
    // frames, 128 to 139, and 52 copies of frame 139, and returns 140.
    const auto s = sampleFromWave(f.instrument, f.wav(testfiles::rampAudio(140, 2)));
    ASSERT_TRUE(s->loaded);

    std::vector<int16_t> window(2 * 64, untouched);
    EXPECT_EQ(s->readWindow(128, window.data()), 140u);
    for (size_t column = 0; column < 64; ++column)
    {
        const uint64_t frame = std::min<uint64_t>(128 + column, 139);
        EXPECT_EQ(window[2 * column], rampValue(frame, 0)) << "column " << column;
        EXPECT_EQ(window[2 * column + 1], rampValue(frame, 1)) << "column " << column;
    }
}

// The same for each frame layout, for windows that run a few frames or thousands past the end, and
// for a window that starts past it.
TEST(SampleFrames, EveryFramePastTheSoundsEndIsItsLastFrameInEveryLayout)
{
    struct LayoutCase
    {
        int channels;
        bool sixteenBit;
        int32_t bufferFrames;
        uint64_t startFrame;
    };
    // Each case gives channels, 16-bit flag, window length and start; start 0 with 4099 frames
    // runs thousands past the end, and starts 200 and 300 lie wholly beyond it.
    const LayoutCase cases[] = {
        {1, true, 64, 128},   {2, true, 64, 128},  {1, false, 1000, 128}, {2, false, 4099, 0},
        {2, true, 4099, 139}, {1, true, 333, 200}, {2, false, 77, 300},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, 16-bit " << c.sixteenBit << ", "
                                        << c.bufferFrames << " frames from " << c.startFrame);
        SampleFixture f(true, c.bufferFrames, c.sixteenBit);
        const auto s = f.sample(f.wav(testfiles::rampAudio(140, c.channels)));
        ASSERT_TRUE(s->loaded);

        // Values, not frames: a stereo window of 64 frames holds 128 values.
        const auto values = static_cast<size_t>(c.bufferFrames * c.channels);
        std::vector<int16_t> window16(values, untouched);
        // -2.0f lies outside -1 to 1, the range of the converted values, so an unwritten float
        // slot cannot pass the check.
        std::vector<float> windowFloat(values, -2.0f);
        EXPECT_EQ(s->readWindow(c.startFrame, c.sixteenBit ? static_cast<void*>(window16.data())
                                                           : static_cast<void*>(windowFloat.data())),
                  std::max<uint64_t>(c.startFrame, 140));
        for (size_t column = 0; column < static_cast<size_t>(c.bufferFrames); ++column)
            for (int channel = 0; channel < c.channels; ++channel)
            {
                const uint64_t frame = std::min<uint64_t>(c.startFrame + column, 139);
                const size_t at = column * static_cast<size_t>(c.channels) + static_cast<size_t>(channel);
                // Float values are scaled back by 32768 so both layouts are checked against the
                // same integer ramp.
                const int32_t got =
                    c.sixteenBit ? window16[at] : static_cast<int32_t>(windowFloat[at] * 32768.0f);
                ASSERT_EQ(got, rampValue(frame, channel)) << "column " << column << ", channel " << channel;
            }
    }
}

TEST(SampleFrames, AFileChangedToMoreChannelsIsNotReadIntoANarrowerWindow)
{
    SampleFixture f(true, 50);
    const std::string path = f.wav(testfiles::rampAudio(300, 1));
    const auto s = sampleFromWave(f.instrument, path);
    ASSERT_TRUE(s->loaded);
    // The file is rewritten with two channels after the sample was loaded as mono.
    ASSERT_TRUE(pack::writeWav(path, testfiles::rampAudio(300, 2)));

    std::vector<int16_t> window(50, untouched);
    // readWindow returns 0 and leaves every value of the 50-frame window untouched rather than
    // reading stereo frames into it.
    EXPECT_EQ(s->readWindow(0, window.data()), 0u);
    EXPECT_EQ(window, std::vector<int16_t>(50, untouched));
}
