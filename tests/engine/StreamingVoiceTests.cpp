#include "support/TempFolder.h"

#include "engine/MDSVoice.h"
#include "engine/MFrameSource.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "engine/MStreamingThread.h"
#include "files/MKeptDescriptor.h"
#include "files/MRefillBatch.h"
#include "files/SampleSound.h"
#include "tools/pack/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Every value of the sound is its own frame number (modulo 30000), so a played frame tells
// exactly which file frame it came from.
constexpr int valueRange = 30000;

float rampValue(int64_t frame)
{
    return static_cast<float>(frame % valueRange) / 32768.0f;
}

std::string writeRampWav(const TempFolder& folder, int frames, int rate = 44100,
                         std::optional<pack::WavLoop> loop = {})
{
    pack::WavAudio audio;
    audio.channels = 1;
    audio.sampleRate = rate;
    for (int i = 0; i < frames; ++i)
        audio.samples.push_back(i % valueRange);
    if (loop)
        audio.loops.push_back(*loop);
    const std::string path = folder.path("ramp.wav");
    EXPECT_TRUE(pack::writeWav(path, audio));
    return path;
}

// An instrument whose voices stream with buffers of `frames`, waiting for their refills as in an
// offline render, so that the tests see exact frames whatever the streaming thread's timing.
struct StreamingFixture
{
    explicit StreamingFixture(int frames, bool offline = true)
    {
        instrument.record.diskStreaming = 1;
        instrument.record.sixteenBit = 1;
        instrument.record.streamBufferFrames = frames;
        instrument.record.polyphony = 1;
        instrument.buildVoices();
        instrument.offlineRendering = offline;
    }

    MSample& load(const std::string& path)
    {
        sample = sampleFromWave(instrument, path);
        EXPECT_TRUE(sample->loaded);
        sample->record.attack = 0.0f; // full level from the first frame
        sample->record.ignoreVelocity = 1;
        sample->record.rootKey = 60;
        sample->updateDerived();
        return *sample;
    }

    // Samples go only while the instrument is suspended, when no refill can be reading them.
    ~StreamingFixture()
    {
        instrument.setSuspended(true);
        sample.reset();
    }

    MDSVoice& voice() { return static_cast<MDSVoice&>(*instrument.voices.at(0)); }

    std::vector<float> play(int frames)
    {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i)
        {
            float left = 0.0f;
            float right = 0.0f;
            voice().renderFrame(left, right);
            out.push_back(left);
        }
        return out;
    }

    MInstrument instrument;
    std::unique_ptr<MSample> sample;
};
} // namespace

TEST(StreamingVoice, PlaysTheHeadThenAlternatesBuffersRequestingRefillsOfTheOneLeft)
{
    TempFolder folder;
    StreamingFixture f(44100);
    MSample& sample = f.load(writeRampWav(folder, 200000));
    ASSERT_TRUE(sample.streaming);
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));

    f.play(44099);
    EXPECT_EQ(f.voice().currentBuffer, -1);
    f.play(1);
    EXPECT_EQ(f.voice().currentBuffer, 0) << "buffer 0 follows the head after 44100 frames";

    f.play(44099);
    EXPECT_EQ(f.voice().currentBuffer, 0);
    EXPECT_EQ(f.voice().fillIndex.load(), -1) << "no refill before buffer 1 is entered";
    f.play(1);
    EXPECT_EQ(f.voice().currentBuffer, 1);
    EXPECT_EQ(f.voice().fillIndex.load(), 0)
        << "entering buffer 1 after 88200 frames asks to refill buffer 0";
}

TEST(StreamingVoice, DeliversEveryFileFrameInOrderAcrossBuffers)
{
    TempFolder folder;
    StreamingFixture f(1000);
    MSample& sample = f.load(writeRampWav(folder, 9000));
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));
    const auto out = f.play(8500);
    for (int i = 0; i < 8500; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], rampValue(i)) << "frame " << i;
    EXPECT_EQ(f.instrument.streamUnderruns.load(), 0u);
}

TEST(StreamingVoice, LoopThatEndsInsideTheHeadContinuesWithoutRepeatingOrSkipping)
{
    TempFolder folder;
    StreamingFixture f(1000);
    // Loop over frames 300 to 699 (the file stores the last frame, 699).
    MSample& sample = f.load(writeRampWav(folder, 2000, 44100, pack::WavLoop{300, 699}));
    ASSERT_EQ(sample.record.loopMode, loopModeLoop);
    ASSERT_EQ(sample.record.loopEnd, 700u);
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));

    const auto out = f.play(5000);
    for (int i = 0; i < 5000; ++i)
    {
        const int64_t expected = i < 700 ? i : 300 + (i - 700) % 400;
        ASSERT_EQ(out[static_cast<size_t>(i)], rampValue(expected)) << "played frame " << i;
    }
}

struct StreamedLoopCase
{
    const char* what;
    uint32_t loopStart;
    uint32_t loopEnd; // exclusive
};

// Buffers of 1000 frames: the head holds played frames 0-999, the buffers 1000-1999, 2000-2999 ...
TEST(StreamingVoice, ALoopPlaysFromDiskExactlyAsFromMemoryWhereverItEnds)
{
    const StreamedLoopCase cases[] = {
        {"loop of two buffers from the start", 0, 2000},
        {"loop of three buffers after the head", 1000, 4000},
        {"loop ending where the head ends", 0, 1000},
        {"loop ending inside a buffer", 0, 2500},
        {"loop ending exactly at a buffer boundary", 500, 3000},
        {"loop ending just after a buffer boundary", 500, 3001},
        {"loop ending just before a buffer boundary", 500, 2999},
    };
    for (const StreamedLoopCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string wav = writeRampWav(folder, 9000, 44100, pack::WavLoop{c.loopStart, c.loopEnd - 1});

        MInstrument memory;
        memory.record.diskStreaming = 0;
        memory.record.polyphony = 1;
        memory.buildVoices();
        const auto memorySample = sampleFromWave(memory, wav);
        MSample& fromMemory = *memorySample;
        ASSERT_TRUE(fromMemory.loaded);
        fromMemory.record.attack = 0.0f;
        fromMemory.record.ignoreVelocity = 1;
        fromMemory.record.rootKey = 60;
        fromMemory.updateDerived();
        MVoice& memoryVoice = *memory.voices.at(0);
        ASSERT_TRUE(memoryVoice.startNote(&fromMemory, 60, 100, 0));

        StreamingFixture f(1000);
        MSample& sample = f.load(wav);
        ASSERT_EQ(sample.record.loopEnd, c.loopEnd);
        ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));
        const auto streamed = f.play(12000);

        int64_t firstDifference = -1;
        for (size_t i = 0; i < streamed.size(); ++i)
        {
            float left = 0.0f;
            float right = 0.0f;
            memoryVoice.renderFrame(left, right);
            if (streamed[i] != left && firstDifference < 0)
                firstDifference = static_cast<int64_t>(i);
        }
        EXPECT_EQ(firstDifference, -1);
    }
}

// A short sound ends inside a stream buffer; at a step below one frame the Mid and High kernels
// read a frame or two past its end there, which memory reads give as its last frame. What an
// earlier note left in that buffer must not be heard instead.
TEST(StreamingVoice, ANoteEndingInsideABufferReadsPastItsEndAsFromMemory)
{
    for (int32_t interpolation : {interpolationMid, interpolationHigh})
    {
        SCOPED_TRACE(interpolation);
        TempFolder folder;
        TempFolder shortFolder;
        const std::string longWav = writeRampWav(folder, 2000);
        const std::string shortWav = writeRampWav(shortFolder, 140);

        MInstrument memory;
        memory.record.diskStreaming = 0;
        memory.record.polyphony = 1;
        memory.record.interpolation = interpolation;
        memory.buildVoices();
        const auto memorySample = sampleFromWave(memory, shortWav);
        MSample& fromMemory = *memorySample;
        ASSERT_TRUE(fromMemory.loaded);
        fromMemory.record.attack = 0.0f;
        fromMemory.record.ignoreVelocity = 1;
        fromMemory.record.rootKey = 60;
        fromMemory.updateDerived();
        MVoice& memoryVoice = *memory.voices.at(0);

        StreamingFixture f(64);
        f.instrument.record.interpolation = interpolation;
        MSample& earlier = f.load(longWav);
        ASSERT_TRUE(f.voice().startNote(&earlier, 60, 100, 0));
        f.play(300);
        f.voice().stop();
        auto shortSample = sampleFromWave(f.instrument, shortWav);
        ASSERT_TRUE(shortSample->loaded);
        shortSample->record = fromMemory.record;
        shortSample->updateDerived();

        // Five semitones down: 0.75 frames per output sample, to the end at frame 139.
        ASSERT_TRUE(f.voice().startNote(shortSample.get(), 55, 100, 0));
        ASSERT_TRUE(memoryVoice.startNote(&fromMemory, 55, 100, 0));
        int played = 0;
        while (f.voice().isPlaying() && played < 1000)
        {
            float left = 0.0f;
            float right = 0.0f;
            float memoryLeft = 0.0f;
            f.voice().renderFrame(left, right);
            memoryVoice.renderFrame(memoryLeft, right);
            ASSERT_EQ(left, memoryLeft) << "output sample " << played;
            ++played;
        }
        EXPECT_GT(played, 180);
        EXPECT_FALSE(memoryVoice.isPlaying());
        // Samples go only while the instrument is suspended, when no refill can be reading them.
        f.instrument.setSuspended(true);
    }
}

TEST(StreamingVoice, InterpolationAcrossAPartBoundaryUsesBothParts)
{
    TempFolder folder;
    StreamingFixture f(1000);
    f.instrument.record.interpolation = interpolationLow;
    // Recorded at 22050 Hz: half a frame per output sample.
    MSample& sample = f.load(writeRampWav(folder, 6000, 22050));
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));

    const auto out = f.play(6000);
    for (int i = 0; i < 6000; ++i)
    {
        const int64_t frame = i / 2;
        const float expected =
            i % 2 == 0 ? rampValue(frame) : 0.5f * (rampValue(frame) + rampValue(frame + 1));
        ASSERT_FLOAT_EQ(out[static_cast<size_t>(i)], expected) << "output sample " << i;
    }
}

TEST(StreamingVoice, SampleShorterThanTheHeadPlaysFromMemory)
{
    TempFolder folder;
    StreamingFixture f(4000);
    MSample& sample = f.load(writeRampWav(folder, 1500));
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));
    const auto out = f.play(1499);
    for (int i = 0; i < 1499; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], rampValue(i));
    EXPECT_EQ(f.voice().currentBuffer, -1);
    f.play(1);
    EXPECT_FALSE(f.voice().isPlaying()) << "the voice ends at the sample's end";
}

TEST(StreamingVoice, EnteringABufferBeforeItsRefillIsCountedAsAnUnderrun)
{
    TempFolder folder;
    StreamingFixture f(1000, false);
    MSample& sample = f.load(writeRampWav(folder, 9000));
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));
    while (f.voice().pendingReads.load() > 0) // the first fill of both buffers
        std::this_thread::yield();

    // Holding the voice's lock keeps the streaming thread from refilling buffer 0, which the voice
    // asks for on entering buffer 1 and enters again 1000 frames later.
    std::lock_guard<std::mutex> holdRefills(f.voice().voiceLock);
    f.play(2999);
    EXPECT_EQ(f.instrument.streamUnderruns.load(), 0u);
    f.play(1);
    EXPECT_EQ(f.voice().currentBuffer, 0);
    EXPECT_EQ(f.instrument.streamUnderruns.load(), 1u);
}

TEST(StreamingVoice, VoicesAreStreamingOnlyWhenBuiltWithStreamingOn)
{
    MInstrument instrument;
    EXPECT_NE(dynamic_cast<MDSVoice*>(instrument.voices.at(0).get()), nullptr);
    instrument.record.diskStreaming = 0;
    instrument.buildVoices();
    EXPECT_EQ(dynamic_cast<MDSVoice*>(instrument.voices.at(0).get()), nullptr);
    instrument.serviceStreams(); // nothing to do, and no in-memory voice taken for a streaming one
}

// Every voice of a full keyboard streams from buffers of one block each, so that every block
// asks for a refill per voice: rendered offline they play exactly what the same instrument plays
// from memory, and the streaming thread reads every window asked for, once.
TEST(StreamingVoice, ManyVoicesGetEveryRefillTheyAskForOnceAndPlayAsFromMemory)
{
    TempFolder folder;
    const std::string path = writeRampWav(folder, 20000);
    constexpr int voices = 128;
    constexpr int blockSize = 64;
    constexpr int blocks = 130;

    struct Render
    {
        std::vector<float> out;
        uint64_t underruns = 0;
        uint64_t bytesRead = 0;
        uint64_t batchedReads = 0;
        std::vector<int64_t> framesPlayed;
    };
    const auto render = [&](bool streams)
    {
        Render result;
        MInstrument instrument;
        instrument.record.diskStreaming = streams ? 1 : 0;
        instrument.record.sixteenBit = 1;
        instrument.record.streamBufferFrames = blockSize;
        instrument.record.polyphony = voices;
        instrument.buildVoices();
        instrument.offlineRendering = true;
        auto sample = sampleFromWave(instrument, path);
        EXPECT_TRUE(sample->loaded);
        SampleRecord& r = sample->record;
        r.keyHigh = 127;
        r.velocityHigh = 127;
        r.fixedPitch = 1; // every key reads whole frames
        r.ignoreVelocity = 1;
        r.attack = 0.0f;
        r.volume = -48.0f; // a keyboard of ramps stays below the clip
        instrument.groups[0]->addSample(std::move(sample));
        instrument.applySettings();

        std::vector<float> left(blockSize);
        std::vector<float> right(blockSize);
        float* channels[] = {left.data(), right.data()};
        const uint64_t batchedBefore = MRefillBatch::readsSent();
        for (int b = 0; b < blocks; ++b)
        {
            if (b < voices / 2)
                for (int n = 0; n < 2; ++n)
                    instrument.postMidiEvent(0x90, 0, 2 * b + n, 100, 7 + 40 * n);
            instrument.renderBlock(channels, 2, blockSize);
            result.out.insert(result.out.end(), left.begin(), left.end());
        }
        for (const auto& voice : instrument.voices)
        {
            EXPECT_TRUE(voice->isPlaying());
            result.framesPlayed.push_back(static_cast<int64_t>(voice->position));
            if (streams)
            {
                auto& streaming = static_cast<MDSVoice&>(*voice);
                // The render does not wait for the last refills it asked for; the thread
                // finishes them.
                while (streaming.pendingReads.load() > 0)
                    std::this_thread::yield();
            }
        }
        result.underruns = instrument.streamUnderruns.load();
        result.bytesRead = instrument.streamBytesRead.load();
        result.batchedReads = MRefillBatch::readsSent() - batchedBefore;
        instrument.setSuspended(true);
        return result;
    };

    const Render fromMemory = render(false);
    const Render fromDisk = render(true);
    ASSERT_EQ(fromDisk.out.size(), fromMemory.out.size());
    for (size_t i = 0; i < fromMemory.out.size(); ++i)
        ASSERT_EQ(fromDisk.out[i], fromMemory.out[i]) << "frame " << i;
    EXPECT_EQ(fromDisk.underruns, 0u);

    // Both buffers when a note starts, then one window for each buffer left after the first.
    uint64_t windows = 0;
    for (int64_t frames : fromDisk.framesPlayed)
        windows += 2 + static_cast<uint64_t>(std::max<int64_t>(frames / blockSize - 1, 0));
    EXPECT_EQ(fromDisk.bytesRead, windows * blockSize * sizeof(int16_t));
    // The streaming thread's passes read their refills together wherever the kernel gives an
    // io_uring.
    if (MRefillBatch::forThisThread().hasRing())
    {
        EXPECT_GT(fromDisk.batchedReads, 0u);
    }
}

// A streamed sound rewritten on disk while it plays: the refills after the change read the file
// as it now is, not through the layout of the one parsed before. The streaming thread sees the
// change through the io_uring with which it reads a pass's refills, or, where there is none, on
// its own.
TEST(StreamingVoice, RefillsFollowAFileRewrittenInAnotherFormatWhileItPlays)
{
    for (const bool ring : {true, false})
    {
        SCOPED_TRACE(ring ? "through the io_uring" : "without it");
        MRefillBatch::allowRing(ring);
        TempFolder folder;
        StreamingFixture f(1000);
        const std::string path = writeRampWav(folder, 9000);
        MSample& sample = f.load(path);
        ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));
        auto out = f.play(1500);

        // The same ramp in 24-bit frames: three bytes a value where there were two.
        pack::WavAudio audio;
        audio.channels = 1;
        audio.bitsPerSample = 24;
        for (int i = 0; i < 9000; ++i)
            audio.samples.push_back((i % valueRange) * 256);
        ASSERT_TRUE(pack::writeWav(path, audio));

        const auto rest = f.play(4000);
        out.insert(out.end(), rest.begin(), rest.end());
        MRefillBatch::allowRing(true);
        for (int i = 0; i < 5500; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], rampValue(i)) << "frame " << i;
    }
}

// A streaming pass first tells each voice's sound what its refill will read; the audio thread
// may start another note on the voice before the refill is made. The refill then reads the new
// note's sound, and at the end of the pass the first sound lets go of the descriptor it held for
// the read, so that the limit on kept descriptors can close it again.
TEST(StreamingVoice, ANoteStartedBetweenTheExpectationAndTheRefillPlaysItsOwnSound)
{
    const auto writeNegatedRamp = [](const std::string& path)
    {
        pack::WavAudio audio;
        audio.channels = 1;
        for (int i = 0; i < 9000; ++i)
            audio.samples.push_back(-(i % valueRange));
        EXPECT_TRUE(pack::writeWav(path, audio));
        return path;
    };
    const auto expectFrames = [](const std::vector<float>& out, float sign)
    {
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], sign * rampValue(static_cast<int64_t>(i))) << "frame " << i;
    };

    for (const bool ring : {true, false})
    {
        SCOPED_TRACE(ring ? "through the io_uring" : "without it");
        MRefillBatch::allowRing(ring);
        MKeptDescriptor::setLimit(1);
        TempFolder folder;
        TempFolder otherFolder;
        TempFolder thirdFolder;
        StreamingFixture f(1000);
        auto second = sampleFromWave(f.instrument, writeNegatedRamp(otherFolder.path("negated.wav")));
        auto third = sampleFromWave(f.instrument, writeRampWav(thirdFolder, 9000));
        // Loaded last, so that its descriptor is the one kept.
        MSample& first = f.load(writeRampWav(folder, 9000));
        for (MSample* sample : {second.get(), third.get()})
        {
            ASSERT_TRUE(sample->loaded);
            sample->record = first.record;
            sample->updateDerived();
        }

        // The streaming thread's passes leave the instrument alone while this one is made by hand.
        f.instrument.setSuspended(true);
        ASSERT_TRUE(f.voice().startNote(&first, 60, 100, 0));
        MFrameSource* told = f.voice().expectRefill();
        ASSERT_NE(told, nullptr);
        f.voice().stop();
        ASSERT_TRUE(f.voice().startNote(second.get(), 60, 100, 0));
        f.voice().service();
        told->dropExpectedFrames();
        // With room for one kept descriptor, a sound that plays on opens its file at most once:
        // the others' descriptors give way to it, unless one is held for good.
        uint64_t openings = MKeptDescriptor::openings();
        f.instrument.setSuspended(false);
        expectFrames(f.play(5000), -1.0f);
        EXPECT_LE(MKeptDescriptor::openings() - openings, 1u);

        f.voice().stop();
        openings = MKeptDescriptor::openings();
        ASSERT_TRUE(f.voice().startNote(third.get(), 60, 100, 0));
        expectFrames(f.play(5000), 1.0f);
        EXPECT_EQ(MKeptDescriptor::openings() - openings, 1u);
        EXPECT_EQ(MKeptDescriptor::openCount(), 1u);

        MRefillBatch::allowRing(true);
        MKeptDescriptor::setLimit(0);
        f.instrument.setSuspended(true);
        second.reset();
        third.reset();
    }
}

TEST(StreamingThread, IsSharedByAllInstrumentsAndStopsWithTheLast)
{
    const int before = streaming::clientCount();
    {
        auto first = std::make_unique<MInstrument>();
        MInstrument second;
        EXPECT_TRUE(streaming::isRunning());
        EXPECT_EQ(streaming::clientCount(), before + 2);
        first.reset();
        EXPECT_TRUE(streaming::isRunning());
        EXPECT_EQ(streaming::clientCount(), before + 1);
    }
    EXPECT_EQ(streaming::clientCount(), before);
    EXPECT_EQ(streaming::isRunning(), before > 0);
}

// The last instrument stops the thread while another may be starting it: each round on one
// thread can be the last instrument's destruction just as the other makes the next first one.
TEST(StreamingThread, InstrumentsMadeAndDestroyedOnTwoThreadsAtOnceNeverHang)
{
    const int before = streaming::clientCount();
    const auto rounds = []
    {
        for (int i = 0; i < 60; ++i)
            MInstrument instrument;
    };
    std::thread first(rounds);
    std::thread second(rounds);
    first.join();
    second.join();
    EXPECT_EQ(streaming::clientCount(), before);
    EXPECT_EQ(streaming::isRunning(), before > 0);

    // The thread that the next instrument starts serves it.
    TempFolder folder;
    StreamingFixture f(1000);
    MSample& sample = f.load(writeRampWav(folder, 9000));
    ASSERT_TRUE(f.voice().startNote(&sample, 60, 100, 0));
    const auto out = f.play(5000);
    EXPECT_EQ(out.back(), rampValue(4999));
}

// Hosts often end their process with exit() while plug-ins are still loaded: the streaming thread
// is then still running when static objects are destroyed, and that must not abort the process.
TEST(StreamingThread, AProcessThatExitsWithAnInstrumentStillLoadedEndsNormally)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            new MInstrument();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
