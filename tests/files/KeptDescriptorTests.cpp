#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"
#include "files/MKeptDescriptor.h"
#include "files/SampleSound.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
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
};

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
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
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
                    ASSERT_EQ(sounds.window(i, frame), rampFrom(frame)) << "sample " << i;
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
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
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

        const std::vector<int16_t> window = sounds.window(0, 2000);
        EXPECT_EQ(window, c.read ? rampFrom(2000) : std::vector<int16_t>(windowFrames, untouched));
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
