#include "engine/ExpectedWindow.h"
#include "engine/MFrameSource.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"
#include "files/MKeptDescriptor.h"
#include "files/MRefillBatch.h"
#include "files/SampleSound.h"

#include "support/FileBuilders.h"
#include "support/SystemCallCount.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using testfiles::rampValue;

namespace
{
constexpr int32_t windowFrames = 50;
constexpr uint64_t soundFrames = 3000;
constexpr int16_t untouched = 0x7777;

// Sets the limit on kept descriptors for one test and restores the usual one after it.
struct LimitForTest
{
    explicit LimitForTest(size_t descriptors) { MKeptDescriptor::setLimit(descriptors); }
    ~LimitForTest() { MKeptDescriptor::setLimit(0); }
    LimitForTest(const LimitForTest&) = delete;
    LimitForTest& operator=(const LimitForTest&) = delete;
};

// Streamed mono samples of ramps, each in its own WAV file.
struct StreamedSounds
{
    TempFolder folder;
    MInstrument instrument;
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<MSample>> samples;

    explicit StreamedSounds(int count)
    {
        instrument.record.diskStreaming = 1;
        instrument.record.streamBufferFrames = windowFrames;
        instrument.record.sixteenBit = 1;
        for (int i = 0; i < count; ++i)
        {
            paths.push_back(folder.path("s" + std::to_string(i) + ".wav"));
            EXPECT_TRUE(pack::writeWav(paths.back(), testfiles::rampAudio(soundFrames, 1)));
            samples.push_back(sampleFromWave(instrument, paths.back()));
            EXPECT_TRUE(samples.back()->loaded);
        }
    }

    // The window of sample i from frame on; untouched where nothing was read.
    std::vector<int16_t> window(size_t i, uint64_t frame)
    {
        std::vector<int16_t> values(windowFrames, untouched);
        samples.at(i)->readWindow(frame, values.data());
        return values;
    }

    // The windows from frame on of the samples listed, read as a streaming pass reads them: every
    // refill first says what it will read, then each reads, and the pass lets go of the rest.
    std::vector<std::vector<int16_t>> pass(const std::vector<size_t>& which, uint64_t frame)
    {
        for (size_t i : which)
            expectWindowReads(*samples.at(i), frame);
        std::vector<std::vector<int16_t>> windows;
        for (size_t i : which)
            windows.push_back(window(i, frame));
        for (size_t i : which)
            samples.at(i)->soundFile->dropExpectedFrames();
        return windows;
    }
};

// A refill read alone, or in a streaming pass that reads its refills together through the
// io_uring, or in one without the ring, as where the kernel gives none.
enum class Reading
{
    alone,
    inPass,
    inPassWithoutRing,
};

const char* nameOf(Reading reading)
{
    switch (reading)
    {
    case Reading::alone:
        return "read alone";
    case Reading::inPass:
        return "read in a pass";
    case Reading::inPassWithoutRing:
        return "read in a pass without the io_uring";
    }
    return "";
}

// Every case of a table, read every way.
template <typename Case, size_t count>
std::vector<std::pair<Case, Reading>> readEveryWay(const Case (&cases)[count])
{
    std::vector<std::pair<Case, Reading>> all;
    for (const Reading reading : {Reading::alone, Reading::inPass, Reading::inPassWithoutRing})
        for (const Case& c : cases)
            all.emplace_back(c, reading);
    return all;
}

// Turns the ring off for one case where its reading asks for that.
struct RingForTest
{
    explicit RingForTest(Reading reading) { MRefillBatch::allowRing(reading != Reading::inPassWithoutRing); }
    ~RingForTest() { MRefillBatch::allowRing(true); }
    RingForTest(const RingForTest&) = delete;
    RingForTest& operator=(const RingForTest&) = delete;
};

// The window of sample i from frame on, read alone or in a pass of its own.
std::vector<int16_t> windowBy(Reading reading, StreamedSounds& sounds, size_t i, uint64_t frame)
{
    return reading == Reading::alone ? sounds.window(i, frame) : sounds.pass({i}, frame).at(0);
}

std::vector<int16_t> rampFrom(uint64_t frame)
{
    std::vector<int16_t> values;
    for (uint64_t i = 0; i < windowFrames; ++i)
        values.push_back(static_cast<int16_t>(rampValue(frame + i, 0)));
    return values;
}
} // namespace

// A refill reads through the descriptor kept since the sample's last read: it opens nothing.
// Beyond the limit the least recently read are closed and opened again on their next read, and
// every read still gives its own file's frames.
TEST(KeptDescriptors, RefillsOpenNothingUntilTheLimitClosesTheLeastRecentlyRead)
{
    struct Case
    {
        const char* what;
        size_t limit;
        int samples;
        // Files opened by each round of reads that visits every sample once, in turn.
        uint64_t openingsPerRound;
    };
    const Case cases[] = {
        {"all kept", 64, 4, 0},
        {"two of four kept", 2, 4, 4},
        {"three of four kept", 3, 4, 4},
        {"one of one kept", 1, 1, 0},
    };
    for (const auto& [c, reading] : readEveryWay(cases))
    {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(nameOf(reading));
        RingForTest ring(reading);
        const size_t before = MKeptDescriptor::openCount();
        {
            LimitForTest limit(c.limit);
            StreamedSounds sounds(c.samples);
            EXPECT_LE(MKeptDescriptor::openCount() - before, c.limit);
            for (int round = 0; round < 3; ++round)
            {
                const uint64_t openings = MKeptDescriptor::openings();
                for (size_t i = 0; i < sounds.samples.size(); ++i)
                {
                    const uint64_t frame = 100 * static_cast<uint64_t>(round) + 7 * i;
                    ASSERT_EQ(windowBy(reading, sounds, i, frame), rampFrom(frame)) << "sample " << i;
                }
                EXPECT_EQ(MKeptDescriptor::openings() - openings, c.openingsPerRound) << "round " << round;
                EXPECT_LE(MKeptDescriptor::openCount() - before, c.limit);
            }
        }
        EXPECT_EQ(MKeptDescriptor::openCount(), before) << "every descriptor closes with its sample";
    }
}

// A file removed or cut short after its sample was made: the refill reads what the kept
// descriptor still reaches (a removed file lives on while it is open), or fails and leaves the
// buffer as it was; never frames through a layout the file no longer has.
TEST(KeptDescriptors, AFileRemovedOrCutShortAfterLoadingFailsCleanly)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* what;
        bool removed; // else cut short, to the middle of its frames
        bool keptOpen;
        bool read;
    };
    const Case cases[] = {
        {"removed, kept open", true, true, true},
        {"removed, closed by the limit", true, false, false},
        {"cut short, kept open", false, true, false},
        {"cut short, closed by the limit", false, false, false},
    };
    for (const auto& [c, reading] : readEveryWay(cases))
    {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(nameOf(reading));
        RingForTest ring(reading);
        LimitForTest limit(1);
        StreamedSounds sounds(2);
        ASSERT_EQ(sounds.window(0, 10), rampFrom(10));
        if (!c.keptOpen)
        {
            ASSERT_EQ(sounds.window(1, 10), rampFrom(10))
                << "the second sample's read closes the first's file";
        }

        std::error_code error;
        if (c.removed)
            fs::remove(sounds.paths[0], error);
        else
            fs::resize_file(sounds.paths[0], soundFrames, error);
        ASSERT_FALSE(error);

        const std::vector<int16_t> window = windowBy(reading, sounds, 0, 2000);
        EXPECT_EQ(window, c.read ? rampFrom(2000) : std::vector<int16_t>(windowFrames, untouched));
    }
}

// A refill that said what it would read and then read nothing (its voice stopped, or started
// another note, meanwhile) leaves its descriptor to the limit like any other once the pass is over.
TEST(KeptDescriptors, ReadsExpectedButNeverMadeLeaveTheDescriptorToTheLimit)
{
    for (const Reading reading : {Reading::inPass, Reading::inPassWithoutRing})
    {
        SCOPED_TRACE(nameOf(reading));
        RingForTest ring(reading);
        const size_t before = MKeptDescriptor::openCount();
        LimitForTest limit(1);
        StreamedSounds sounds(2);
        ASSERT_EQ(sounds.window(0, 10), rampFrom(10));
        expectWindowReads(*sounds.samples[0], 20);
        sounds.samples[0]->soundFile->dropExpectedFrames();

        EXPECT_EQ(sounds.window(1, 10), rampFrom(10));
        EXPECT_EQ(MKeptDescriptor::openCount() - before, 1u) << "the first sample's file is closed";
        EXPECT_EQ(sounds.window(0, 20), rampFrom(20));
    }
}

// Unloading an instrument closes the descriptors of its streamed samples; samples held in memory
// keep none once loaded.
TEST(KeptDescriptors, AnInstrumentKeepsOneDescriptorPerStreamedSoundUntilUnloaded)
{
    for (const bool streaming : {true, false})
    {
        SCOPED_TRACE(streaming ? "streamed" : "in memory");
        TempFolder folder;
        std::vector<std::string> sounds;
        for (int i = 0; i < 5; ++i)
        {
            sounds.push_back(folder.path("s" + std::to_string(i) + ".wav"));
            ASSERT_TRUE(pack::writeWav(sounds.back(), testfiles::rampAudio(soundFrames, 2)));
        }
        pack::InstrumentDescription d = testfiles::instrumentOf({sounds});
        d.record.diskStreaming = d.record.storedDiskStreaming = streaming ? 1 : 0;
        d.record.streamBufferFrames = d.record.storedStreamBufferFrames = windowFrames;
        std::string error;
        const std::string path = folder.path("instrument.vrq");
        ASSERT_TRUE(pack::writeInstrument(d, path, error)) << error;

        const size_t before = MKeptDescriptor::openCount();
        auto instrument = std::make_unique<MInstrument>();
        ASSERT_TRUE(loadInstrumentFile(*instrument, path));
        ASSERT_EQ(instrument->groups.at(0)->samples.size(), sounds.size());
        EXPECT_EQ(MKeptDescriptor::openCount() - before, streaming ? sounds.size() : 0u);
        instrument->clear();
        EXPECT_EQ(MKeptDescriptor::openCount(), before);
    }
}

namespace
{
// Whether a descriptor the process holds on the file at path was opened without waiting, as
// /proc tells; nullopt when none is open on it.
std::optional<bool> openWithoutWaiting(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
    {
        if (fs::read_symlink(entry.path(), error) != fs::path(path))
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string field; info >> field;)
        {
            if (field != "flags:")
                continue;
            std::string octal;
            info >> octal;
            return (std::stoul(octal, nullptr, 8) & O_NONBLOCK) != 0;
        }
    }
    return std::nullopt;
}

bool withoutWaiting(const MKeptDescriptor& d)
{
    return (fcntl(d.fd(), F_GETFL) & O_NONBLOCK) != 0;
}
} // namespace

// The ring fails reads of frames not yet in memory from a descriptor opened without waiting, on
// kernels that take the flag at its word: a descriptor is made to wait before the ring reads it,
// once for each time it is opened, and only then, so that loading saves the call.
TEST(KeptDescriptors, ADescriptorWaitsForTheDiskOnceTheRingIsToReadIt)
{
    {
        TempFolder folder;
        const std::string path = folder.path("s.wav");
        ASSERT_TRUE(pack::writeWav(path, testfiles::rampAudio(soundFrames, 1)));
        MKeptDescriptor d;
        MFileStream::Identity opened;
        for (int opening = 0; opening < 2; ++opening)
        {
            SCOPED_TRACE(opening);
            ASSERT_TRUE(d.open(path, opened));
            EXPECT_TRUE(withoutWaiting(d));
            d.letQueuedReadsWait();
            EXPECT_FALSE(withoutWaiting(d));
        }
    }

    const bool ring = MRefillBatch::forThisThread().hasRing();
    for (const Reading reading : {Reading::alone, Reading::inPass, Reading::inPassWithoutRing})
    {
        SCOPED_TRACE(nameOf(reading));
        RingForTest ringForTest(reading);
        StreamedSounds sounds(1);
        EXPECT_EQ(openWithoutWaiting(sounds.paths[0]), true) << "after loading";
        EXPECT_EQ(windowBy(reading, sounds, 0, 1000), rampFrom(1000));
        EXPECT_EQ(openWithoutWaiting(sounds.paths[0]), !(ring && reading == Reading::inPass));
    }
}

// A pass of refills, each a look at whether its file changed and a read, makes one system call
// in all through the io_uring, where each refill alone makes two of its own; without the ring
// the pass reads as each refill alone does. The frames are the same every way.
TEST(KeptDescriptors, APassOfRefillsCallsTheKernelOnceThroughTheRing)
{
    if (!MRefillBatch::forThisThread().hasRing())
        GTEST_SKIP() << "the kernel gives this process no io_uring";
    constexpr size_t samples = 8;
    constexpr uint64_t passes = 2;
    const uint64_t refills = samples * passes;
    struct Case
    {
        Reading reading;
        // The files' frames are on the disk only, not in memory: the ring waits for the disk.
        bool fromDisk;
        SystemCallCounts expected;
    };
    const Case cases[] = {
        {Reading::alone, false, {refills, refills, 0, 0}},
        {Reading::inPass, false, {0, 0, 0, passes}},
        {Reading::inPass, true, {0, 0, 0, passes}},
        {Reading::inPassWithoutRing, false, {refills, refills, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(nameOf(c.reading));
        SCOPED_TRACE(c.fromDisk ? "from the disk" : "from memory");
        RingForTest ring(c.reading);
        StreamedSounds sounds(static_cast<int>(samples));
        std::vector<size_t> all;
        for (size_t i = 0; i < samples; ++i)
            all.push_back(i);
        // A first pass after loading: every file has been read since it was parsed, and is
        // looked at again by each refill after.
        ASSERT_EQ(sounds.pass(all, 0).size(), samples);
        if (c.fromDisk)
        {
            // Where the system keeps files in memory only, this changes nothing.
            for (const std::string& path : sounds.paths)
            {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                fsync(fd);
                posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }

        std::vector<std::vector<int16_t>> windows;
        const auto counted = countSystemCalls(
            [&]
            {
                for (uint64_t p = 0; p < passes; ++p)
                {
                    const uint64_t frame = 1000 + 234 * p;
                    if (c.reading == Reading::alone)
                    {
                        for (size_t i : all)
                            windows.push_back(sounds.window(i, frame));
                    }
                    else
                    {
                        const auto read = sounds.pass(all, frame);
                        windows.insert(windows.end(), read.begin(), read.end());
                    }
                }
            });
        if (!counted)
            GTEST_SKIP() << "the kernel lets this process watch none of its system calls";
        ASSERT_EQ(windows.size(), refills);
        for (size_t w = 0; w < windows.size(); ++w)
            EXPECT_EQ(windows[w], rampFrom(1000 + 234 * (w / samples))) << "refill " << w;
        EXPECT_EQ(counted->reads, c.expected.reads);
        EXPECT_EQ(counted->looks, c.expected.looks);
        EXPECT_EQ(counted->opens, c.expected.opens);
        EXPECT_EQ(counted->rings, c.expected.rings);
    }
}
