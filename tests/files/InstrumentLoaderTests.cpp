/*
 * Checks that loadInstrumentFile and peekInstrumentText read instrument files correctly, and that
 * they refuse damaged or wrongly versioned files. Each test builds a pack::InstrumentDescription
 * with the testfiles helpers and writes it with pack::writeInstrument into a LoaderFixture's
 * temporary folder. Some tests then patch or cut the bytes at offsets worked out from the file
 * layout: magic, version, texts, InstrumentRecord, extra text, face image, layout XML, then groups
 * and samples. The test loads the file into the fixture's MInstrument and checks its fields,
 * groups, held frames and delegate calls. Refusal tests first load a "before" instrument, so they
 * can check which state a failed load keeps and which it clears.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"
#include "files/MFileStream.h"

#include "support/FileBuilders.h"
#include "support/ParallelReadsChoice.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

using testfiles::Bytes;
using testfiles::rampValue;

namespace
{
// Records what a load reports and answers prompts from a list.
struct RecordingDelegate : VRQDelegate
{
    // Each fraction passed to loadProgress, in call order. Its size is also the count of calls so
    // far, which loadProgress compares with stopAtProgress.
    std::vector<float> fractions;
    // The third argument of each progress call. The tests expect the name as stored in the
    // instrument, such as "a.wav", not the full path that the test wrote.
    std::vector<std::string> progressPaths;
    std::vector<std::string> prompts;
    std::vector<std::string> answers; // the n-th prompt gets the n-th answer; later ones none
    // When set, every prompt fills the whole buffer with 'x' and leaves no zero byte, so no answer
    // path ends inside the buffer.
    bool answerWithoutTerminator = false;
    size_t stopAtProgress = 0; // 1-based call that asks to stop; 0 never

    // The size is checked after the push, so the first call sees 1. With stopAtProgress 3, the
    // third call returns false. With 0 it never matches, because the size is at least 1.
    bool loadProgress(float fraction, const std::string&, const std::string& samplePath) override
    {
        fractions.push_back(fraction);
        progressPaths.push_back(samplePath);
        return fractions.size() != stopAtProgress;
    }

    // The index n is taken before the push, so it picks answers zero-based. Every prompt is
    // recorded, even one with no answer, so prompts.size() counts all of them. Past the last
    // answer, newPath is left untouched.
    void locateMissingSample(const std::string& missingPath, char* newPath) override
    {
        const size_t n = prompts.size();
        prompts.push_back(missingPath);
        if (answerWithoutTerminator)
            std::memset(newPath, 'x', missingSamplePathBufferSize);
        else if (n < answers.size())
            std::memcpy(newPath, answers[n].c_str(), answers[n].size() + 1);
    }
};

// Owns the temporary folder and the instrument each test loads into. Each helper returns the path
// it wrote and reports a failed write through EXPECT, so the test goes on and fails at a later
// check.
struct LoaderFixture
{
    TempFolder folder;
    MInstrument instrument;

    // Writes a ramp of frames × channels values from rampAudio. The returned full path is what the
    // tests compare against prompts.
    std::string wav(const std::string& name, uint64_t frames = 64, int channels = 1)
    {
        const std::string path = folder.path(name);
        EXPECT_TRUE(pack::writeWav(path, testfiles::rampAudio(frames, channels)));
        return path;
    }

    // On failure, the error string from writeInstrument is added to the test message.
    std::string write(const pack::InstrumentDescription& description,
                      const std::string& name = "instrument.vrq")
    {
        const std::string path = folder.path(name);
        std::string error;
        EXPECT_TRUE(pack::writeInstrument(description, path, error)) << error;
        return path;
    }

    // Writes the bytes unchanged. Tests use it for files they patched, cut or built by hand.
    std::string writeBytes(const std::vector<uint8_t>& bytes, const std::string& name = "damaged.vrq")
    {
        const std::string path = folder.path(name);
        EXPECT_TRUE(testfiles::writeFile(path, bytes));
        return path;
    }

    // The raw pointers of instrument.voices, in order. Comparing two of these lists shows that a
    // refused load kept the very same voice objects, not rebuilt ones.
    std::vector<MVoice*> voices() const
    {
        std::vector<MVoice*> v;
        for (const auto& voice : instrument.voices)
            v.push_back(voice.get());
        return v;
    }
};

// Overwrites 4 bytes at offset with value in host byte order.
void patchI32(std::vector<uint8_t>& bytes, int64_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void patchI64(std::vector<uint8_t>& bytes, int64_t offset, int64_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Where the fields after the texts begin in a file written for `instrument`.
int64_t recordOffset(const pack::InstrumentDescription& instrument)
{
    // Adds 9 bytes (4 for the magic, 4 for the version, 1 single byte), then each text and its
    // zero byte. For "Test Instrument" (15) and "Test Vendor" (11): 9 + 16 + 12 = 37.
    return 9 + static_cast<int64_t>(instrument.name.size() + 1 + instrument.vendor.size() + 1);
}

// The InstrumentRecord is stored whole and followed by the extra text and its zero byte. The
// 4-byte face image size comes next.
int64_t faceImageSizeOffset(const pack::InstrumentDescription& instrument)
{
    return recordOffset(instrument) +
           static_cast<int64_t>(sizeof(InstrumentRecord) + instrument.extraText.size() + 1);
}

// Steps past the 4-byte size field, the image bytes, and the layout XML with its zero byte. The
// result is where the list of strings begins, which the last damaged-file cases cut or fill.
int64_t afterLayoutOffset(const pack::InstrumentDescription& instrument)
{
    return faceImageSizeOffset(instrument) + 4 + static_cast<int64_t>(instrument.faceImage.size()) +
           static_cast<int64_t>(instrument.layoutXml.size() + 1);
}

// Compares byte for byte, so the check is exact for float fields too, even ones holding NaN.
bool sameRecord(const InstrumentRecord& a, const InstrumentRecord& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Indexes the interleaved held frames. A float value is scaled by 32768 and truncated, so both
// widths compare against the same 16-bit ramp values.
int16_t headValue(const MSample& sample, size_t index)
{
    return sample.sixteenBit ? sample.heldFrames16()[index]
                             : static_cast<int16_t>(sample.heldFramesFloat()[index] * 32768.0f);
}
} // namespace

TEST(InstrumentLoader, AnInstrumentReadsBackAsItWasWritten)
{
    struct Case
    {
        const char* what;
        bool embedded;
        bool sixteenBit;
    };
    // The three cases cover a sample beside the instrument file and an embedded one, and for
    // embedded audio both 16-bit and float frames.
    for (const Case c : {Case{"beside", false, true}, Case{"embedded 16-bit", true, true},
                         Case{"embedded float", true, false}})
    {
        SCOPED_TRACE(c.what);
        LoaderFixture f;
        const std::string a = f.wav("Samples/a.wav", 64, 1);
        const std::string b = f.wav("Samples/b.wav", 80, 2);
        pack::InstrumentDescription d = testfiles::instrumentOf({{a, b}, {a}}, c.embedded, c.sixteenBit);
        d.extraText = "extra";
        d.faceImage = {1, 2, 3};
        d.layoutXml = "<player/>";
        d.list = {"one", "two"};
        // Each setting is written with its stored twin, and the tests set both.
        d.record.polyphony = d.record.storedPolyphony = 8;
        d.record.streamBufferFrames = d.record.storedStreamBufferFrames = 16;
        d.record.velocityFloor = -30;
        d.groups[0].record.keyLow = 10;
        d.groups[0].samples[1].record.keyLow = 40;
        d.groups[0].samples[1].record.start = 5;

        ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(d)));
        const MInstrument& in = f.instrument;
        EXPECT_EQ(in.name, "Test Instrument");
        EXPECT_EQ(in.vendor, "Test Vendor");
        EXPECT_EQ(in.extraText, "extra");
        EXPECT_EQ(in.faceImageSize, 3);
        EXPECT_EQ(in.faceImage, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(in.layoutXml, "<player/>");
        EXPECT_EQ(in.record.velocityFloor, -30);
        EXPECT_EQ(in.record.polyphony, 8);
        // The loader builds one voice per polyphony slot: 8 here.
        EXPECT_EQ(in.voices.size(), 8u);
        EXPECT_EQ(testfiles::embeddedSampleCount(in) > 0, c.embedded);

        ASSERT_EQ(in.groups.size(), 2u);
        EXPECT_EQ(in.groups[0]->name, "Group 1");
        EXPECT_EQ(in.groups[0]->record.keyLow, 10);
        // After a load, the first group is current and the only active one.
        EXPECT_EQ(in.currentGroup, in.groups[0].get());
        EXPECT_EQ(in.activeGroups, (std::vector<MGroup*>{in.groups[0].get()}));
        ASSERT_EQ(in.groups[0]->samples.size(), 2u);
        ASSERT_EQ(in.groups[1]->samples.size(), 1u);

        const MSample& stereo = *in.groups[0]->samples[1];
        EXPECT_EQ(stereo.record.keyLow, 40);
        EXPECT_FALSE(stereo.mono);
        EXPECT_EQ(stereo.sixteenBit, c.sixteenBit);
        EXPECT_EQ(stereo.lengthInFrames, 80u);
        EXPECT_EQ(headValue(stereo, 0), rampValue(5, 0)) << "the head starts at the stored start";
        // In an interleaved stereo head, index 31 is frame 15, channel 1. With start 5 this is
        // frame 20 of the file.
        EXPECT_EQ(headValue(stereo, 31), rampValue(20, 1));
        const MSample& mono = *in.groups[1]->samples[0];
        EXPECT_TRUE(mono.mono);
        // The mono sample keeps the default start, so index 15 is frame 15, channel 0.
        EXPECT_EQ(headValue(mono, 15), rampValue(15, 0));
    }
}

TEST(InstrumentLoader, MagicAndVersionDecideWhetherAFileIsRead)
{
    struct Case
    {
        const char* magic;
        int32_t version;
        bool read;
    };
    // Versions up to 240 are read, including the negative -7; 241 is refused. The magic must match
    // all four bytes. "VRQ" copies its own terminating zero as the fourth byte, so it does not
    // match.
    const Case cases[] = {
        {"VRQ ", 240, true},  {"VRQ ", 241, false}, {"VRQ ", -7, true},
        {"VRQ!", 240, false}, {"vRQ ", 240, false}, {"VRQ", 240, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.magic) + " " + std::to_string(c.version));
        LoaderFixture f;
        pack::InstrumentDescription before = testfiles::instrumentOf({{f.wav("a.wav")}});
        before.name = "Before";
        before.layoutXml = "<before/>";
        before.record.polyphony = before.record.storedPolyphony = 5;
        // A first instrument is loaded so that a refused load can be checked against it.
        ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(before, "before.vrq")));
        const InstrumentRecord recordBefore = f.instrument.record;
        const std::vector<MVoice*> voicesBefore = f.voices();

        pack::InstrumentDescription tested = testfiles::instrumentOf({{f.wav("a.wav")}});
        tested.formatVersion = c.version;
        tested.extraText = "extra";
        tested.faceImage = {1};
        std::vector<uint8_t> bytes = testfiles::readFile(f.write(tested));
        // Only the magic is overwritten. The version is already in the file, written from
        // formatVersion.
        std::memcpy(bytes.data(), c.magic, 4);

        EXPECT_EQ(loadInstrumentFile(f.instrument, f.writeBytes(bytes)), c.read);
        if (c.read)
        {
            EXPECT_EQ(f.instrument.name, "Test Instrument");
            EXPECT_EQ(f.instrument.groups.size(), 1u);
            continue;
        }
        // A refused file clears groups, activation and the face image. The name, layout, record
        // and voices of the earlier load remain.
        EXPECT_TRUE(f.instrument.groups.empty());
        EXPECT_TRUE(f.instrument.activeGroups.empty());
        EXPECT_EQ(f.instrument.currentGroup, nullptr);
        EXPECT_TRUE(f.instrument.faceImage.empty());
        EXPECT_EQ(f.instrument.faceImageSize, 0);
        EXPECT_EQ(f.instrument.name, "Before");
        EXPECT_EQ(f.instrument.layoutXml, "<before/>");
        EXPECT_TRUE(sameRecord(f.instrument.record, recordBefore));
        EXPECT_EQ(f.voices(), voicesBefore);
    }
}

TEST(InstrumentLoader, AStringEndsAtItsZeroByteOrAfterItsLimit)
{
    for (const bool terminated : {true, false})
    {
        SCOPED_TRACE(terminated);
        // A 1023-character name with its zero byte, and a 1024-character name with none. Both must
        // read back whole, with the vendor starting right after.
        const std::string name(terminated ? 1023 : 1024, 'n');
        Bytes b;
        // The file is built by hand: magic, version 240, one zero byte, then the name.
        b.text("VRQ ").i32(240).u8(0).text(name);
        if (terminated)
            b.u8(0);
        // After the vendor come the record, an empty extra text, a face image size of 0, the
        // layout, and two zero counts.
        b.string("Vendor")
            .fixed(pack::defaultInstrumentRecord())
            .string("")
            .i32(0)
            .string("<player/>")
            .i32(0)
            .i32(0);

        LoaderFixture f;
        ASSERT_TRUE(loadInstrumentFile(f.instrument, f.writeBytes(b.data)));
        EXPECT_EQ(f.instrument.name, name);
        EXPECT_EQ(f.instrument.vendor, "Vendor");
        EXPECT_EQ(f.instrument.layoutXml, "<player/>");
    }
}

TEST(InstrumentLoader, SharedEmbeddedAudioIsStoredOnceAndPlayedByEverySampleNamingIt)
{
    LoaderFixture f;
    const std::string a = f.wav("a.wav", 40, 2);
    const std::string b = f.wav("b.wav", 30, 1);
    pack::InstrumentDescription d = testfiles::instrumentOf({{a}, {a, b}}, true);
    // Streaming is off, so each sound is held whole in memory.
    d.record.diskStreaming = d.record.storedDiskStreaming = 0;
    d.groups[1].samples[0].record.keyLow = 70;
    const std::string path = f.write(d);

    // The second "a.wav" is followed by its record, not by another entry.
    const std::vector<uint8_t> bytes = testfiles::readFile(path);
    // The +6 steps over "a.wav" and its zero byte. The second search starts there, so it finds the
    // next occurrence.
    const int64_t first = testfiles::find(bytes, "a.wav");
    const std::vector<uint8_t> rest(bytes.begin() + first + 6, bytes.end());
    const int64_t second = first + 6 + testfiles::find(rest, "a.wav");
    ASSERT_GT(second, first);
    // The shared name is followed directly by the sample's record, with no second audio entry.
    EXPECT_EQ(std::memcmp(bytes.data() + second + 6, &d.groups[1].samples[0].record, sizeof(SampleRecord)),
              0);

    ASSERT_TRUE(loadInstrumentFile(f.instrument, path));
    ASSERT_EQ(f.instrument.groups.size(), 2u);
    ASSERT_EQ(f.instrument.groups[1]->samples.size(), 2u);
    const MSample& firstA = *f.instrument.groups[0]->samples[0];
    const MSample& secondA = *f.instrument.groups[1]->samples[0];
    const MSample& afterShared = *f.instrument.groups[1]->samples[1];
    EXPECT_EQ(secondA.record.keyLow, 70);
    ASSERT_NE(firstA.sharedFrames, nullptr);
    EXPECT_EQ(secondA.sharedFrames, firstA.sharedFrames) << "the frames are held once";
    // 40 stereo frames, interleaved, make 80 values. The last is frame 39, channel 1.
    ASSERT_EQ(firstA.heldFrames16().size(), 80u);
    EXPECT_EQ(firstA.heldFrames16()[79], rampValue(39, 1));
    ASSERT_EQ(afterShared.heldFrames16().size(), 30u);
    EXPECT_EQ(afterShared.heldFrames16()[29], rampValue(29, 0));
}

struct SharedSoundCase
{
    const char* what;
    bool embedded;
    bool streaming;
};

// One sound used by many samples is held in memory once, whether whole or as a streamed head, and
// every sample plays that one copy: the loader's accounting says so.
TEST(InstrumentLoader, ASoundSharedByManySamplesIsHeldOnce)
{
    constexpr uint64_t frames = 20000;
    constexpr int samples = 100;
    const SharedSoundCase cases[] = {
        {"embedded, in memory", true, false},
        {"embedded, streamed heads", true, true},
        {"beside the instrument, in memory", false, false},
        {"beside the instrument, streamed heads", false, true},
    };
    for (const SharedSoundCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoaderFixture f;
        const std::string wav = f.wav("shared.wav", frames, 2);
        pack::InstrumentDescription d =
            testfiles::instrumentOf({std::vector<std::string>(samples, wav)}, c.embedded);
        d.record.diskStreaming = d.record.storedDiskStreaming = c.streaming ? 1 : 0;
        d.record.streamBufferFrames = d.record.storedStreamBufferFrames = 4096;
        ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(d)));

        const auto& loaded = f.instrument.groups.at(0)->samples;
        ASSERT_EQ(loaded.size(), static_cast<size_t>(samples));
        // A streamed sample holds only a head of streamBufferFrames. Accounting for one copy of
        // the stereo 16-bit sound gives 20000 × 2 × 2 = 80000 bytes in memory. Streamed, it gives
        // 4096 × 2 × 2 = 16384 bytes, whatever the count of 100 samples.
        const uint64_t heldFrames = c.streaming ? 4096 : frames;
        EXPECT_EQ(f.instrument.sampleFrameBytes, heldFrames * 2 * sizeof(int16_t));
        for (const auto& sample : loaded)
            ASSERT_EQ(sample->sharedFrames, loaded.front()->sharedFrames);
        // Index 8191 of the interleaved head is frame 4095, channel 1.
        EXPECT_EQ(headValue(*loaded.back(), 2 * 4095 + 1), rampValue(4095, 1));
    }
}

// A streamed head is as large as the file's buffer setting, whatever its sound: heads together
// with the voices' buffers stay within the streaming memory limit, or the load fails before they
// are read. Samples starting at different frames of one tiny entry each have their own head.
TEST(InstrumentLoader, HeadsOfStreamedSamplesCountAgainstTheMemoryLimit)
{
    constexpr int32_t bufferFrames = 65536;
    // 65536 frames × 2 bytes = 131072 bytes per mono head.
    constexpr uint64_t headBytes = bufferFrames * sizeof(int16_t); // mono, 16-bit
    // 2 × 65536 × 2 × 2 × 2 = 1048576 bytes for the two voices' buffers. The first case's limit is
    // therefore 1048576 + 40 × 131072 = 6291456.
    constexpr int64_t voiceBytes = 2 * bufferFrames * 2 * 2 * int64_t{sizeof(int16_t)};
    struct Case
    {
        const char* what;
        int samples;
        int64_t limit;
        bool loads;
    };
    const Case cases[] = {
        {"heads and voices within the limit", 40, voiceBytes + 40 * headBytes, true},
        {"one head too many", 41, voiceBytes + 40 * headBytes, false},
        {"the voices' buffers alone too large", 1, voiceBytes - 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoaderFixture f;
        const std::string wav = f.wav("tiny.wav", 100, 1);
        pack::InstrumentDescription d =
            testfiles::instrumentOf({std::vector<std::string>(static_cast<size_t>(c.samples), wav)}, true);
        d.record.polyphony = d.record.storedPolyphony = 2;
        d.record.streamBufferFrames = d.record.storedStreamBufferFrames = bufferFrames;
        // Each sample gets a different start, so no two can share a head, even though all name one
        // 100-frame entry.
        for (size_t i = 0; i < d.groups[0].samples.size(); ++i)
            d.groups[0].samples[i].record.start = i;
        // The limit must be set before the load, which checks it before reading heads.
        f.instrument.streamingMemoryLimit = c.limit;

        EXPECT_EQ(loadInstrumentFile(f.instrument, f.write(d)), c.loads);
        if (c.loads)
        {
            // Each head is full size although the sound is only 100 frames: 40 × 131072 bytes in
            // the first case.
            EXPECT_EQ(f.instrument.sampleFrameBytes, static_cast<uint64_t>(c.samples) * headBytes);
            EXPECT_EQ(f.instrument.groups.at(0)->samples.size(), static_cast<size_t>(c.samples));
        }
        else
        {
            EXPECT_TRUE(f.instrument.groups.empty());
            EXPECT_EQ(f.instrument.sampleFrameBytes, 0u);
        }
    }
}

// The reader builds each group's lookup once, after its samples: every cell holds, in the order of
// the group's samples, those whose key and velocity ranges cover it.
TEST(InstrumentLoader, LookupCellsOfALoadedGroupHoldTheirSamplesInOrder)
{
    LoaderFixture f;
    const std::string wav = f.wav("a.wav", 64, 1);
    pack::InstrumentDescription d = testfiles::instrumentOf({std::vector<std::string>(30, wav), {}});
    // A fixed-seed linear congruential generator gives the same ranges on every run. The shift by
    // 8 drops the weak low bits before the modulo.
    uint32_t seed = 7;
    const auto next = [&seed](int below)
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(below));
    };
    for (pack::SampleEntry& sample : d.groups[0].samples)
    {
        // next(140) - 6 gives values from -6 to 133. Ranges may therefore reach past 0–127 or be
        // inverted, with low above high, and then cover no cell.
        sample.record.keyLow = next(140) - 6;
        sample.record.keyHigh = next(140) - 6;
        sample.record.velocityLow = next(140) - 6;
        sample.record.velocityHigh = next(140) - 6;
    }
    ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(d)));
    const MGroup& group = *f.instrument.groups.at(0);
    ASSERT_EQ(group.samples.size(), 30u);
    for (int key = 0; key < 128; ++key)
        for (int velocity = 0; velocity < 128; ++velocity)
        {
            // The expected list is built by brute force over the samples in their order, so both
            // membership and order of each cell are checked.
            std::vector<MSample*> expected;
            for (const auto& sample : group.samples)
            {
                const SampleRecord& r = sample->record;
                if (r.keyLow <= key && key <= r.keyHigh && r.velocityLow <= velocity &&
                    velocity <= r.velocityHigh)
                    expected.push_back(sample.get());
            }
            const auto cell = group.cell(key, velocity);
            ASSERT_EQ(std::vector<MSample*>(cell.begin(), cell.end()), expected)
                << "key " << key << " velocity " << velocity;
        }
    EXPECT_TRUE(f.instrument.groups.at(1)->cell(60, 100).empty()) << "an empty group maps nothing";
}

// The frames of a load are read on a second thread while the reader goes on through the file: each
// sample holds its own sound's frames once the load returns, whole or as a head, from WAV files or
// embedded entries, over several groups and with some sounds shared.
TEST(InstrumentLoader, EverySampleHoldsTheFramesOfItsOwnSound)
{
    constexpr int sounds = 24;
    constexpr int32_t headFrames = 512;
    const SharedSoundCase cases[] = {
        {"embedded, in memory", true, false},
        {"embedded, streamed heads", true, true},
        {"beside the instrument, in memory", false, false},
        {"beside the instrument, streamed heads", false, true},
    };
    // Every case runs twice: with the helper thread always used and never used.
    for (const auto helper : {MParallelReads::Helper::always, MParallelReads::Helper::never})
        for (const SharedSoundCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(helper == MParallelReads::Helper::always ? "read on two threads"
                                                                  : "read on one thread");
            const ParallelReadsChoice chosen(helper);
            LoaderFixture f;
            // Sound i holds the values i * 1000 + frame, for 400 + 37 * i frames.
            std::vector<std::string> paths;
            for (int i = 0; i < sounds; ++i)
            {
                pack::WavAudio audio;
                // Each sound's values are distinct, so a frame that lands in the wrong sample
                // shows up.
                for (int frame = 0; frame < 400 + 37 * i; ++frame)
                    audio.samples.push_back(i * 1000 + frame);
                paths.push_back(f.folder.path("s" + std::to_string(i) + ".wav"));
                ASSERT_TRUE(pack::writeWav(paths.back(), audio));
            }
            // The second group reuses the first twelve sounds and the last, so some entries are
            // shared between groups.
            std::vector<std::string> second(paths.begin(), paths.begin() + sounds / 2);
            second.push_back(paths.back());
            pack::InstrumentDescription d = testfiles::instrumentOf({paths, second}, c.embedded);
            d.record.diskStreaming = d.record.storedDiskStreaming = c.streaming ? 1 : 0;
            d.record.streamBufferFrames = d.record.storedStreamBufferFrames = headFrames;
            ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(d)));

            ASSERT_EQ(f.instrument.groups.size(), 2u);
            for (size_t g = 0; g < 2; ++g)
            {
                const auto& samples = f.instrument.groups[g]->samples;
                ASSERT_EQ(samples.size(), g == 0 ? paths.size() : second.size());
                for (size_t s = 0; s < samples.size(); ++s)
                {
                    // In group 1 the last sample plays sound 23; every other sample s plays sound
                    // s.
                    const int sound = g == 0 || s + 1 < samples.size() ? static_cast<int>(s) : sounds - 1;
                    const int length = 400 + 37 * sound;
                    const std::span<const int16_t> held = samples[s]->heldFrames16();
                    ASSERT_EQ(held.size(), static_cast<size_t>(c.streaming ? headFrames : length));
                    for (size_t i = 0; i < held.size(); ++i)
                        ASSERT_EQ(held[i], sound * 1000 + std::min<int>(static_cast<int>(i), length - 1))
                            << "group " << g << ", sample " << s << ", frame " << i;
                }
            }
        }
}

// Reading many samples costs one lookup build per group, and many groups with no samples cost
// next to nothing each.
TEST(InstrumentLoader, ManySamplesAndManyEmptyGroupsLoad)
{
    LoaderFixture f;
    const std::string wav = f.wav("a.wav", 64, 1);
    pack::InstrumentDescription d = testfiles::instrumentOf({std::vector<std::string>(400, wav)});
    // 5000 empty groups are added after the group with 400 samples.
    d.groups.resize(5001, pack::GroupEntry{"Empty", pack::defaultGroupRecord(), {}});
    ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(d)));
    ASSERT_EQ(f.instrument.groups.size(), 5001u);
    // Cells at both corners hold all 400 samples, since the default sample records cover them.
    EXPECT_EQ(f.instrument.groups[0]->cell(0, 0).size(), 400u);
    EXPECT_EQ(f.instrument.groups[0]->cell(127, 127).size(), 400u);
    EXPECT_LT(sizeof(MGroup), 2048u) << "a group holds no table of its own until it maps a sample";
}

// An entry is stepped over with the instrument's sample width; an entry of the other width would
// make the reader land inside its audio and take frames for the next sample's record.
TEST(InstrumentLoader, AnEmbeddedEntryOfTheOtherWidthFailsTheLoad)
{
    struct Case
    {
        bool entriesSixteenBit;
        bool instrumentSixteenBit;
        bool loads;
    };
    for (const Case c : {Case{true, true, true}, Case{false, false, true}, Case{false, true, false},
                         Case{true, false, false}})
    {
        SCOPED_TRACE(std::string("entries ") + (c.entriesSixteenBit ? "16-bit" : "float") + ", instrument " +
                     (c.instrumentSixteenBit ? "16-bit" : "float"));
        LoaderFixture f;
        const std::string a = f.wav("a.wav", 64, 2);
        const std::string b = f.wav("b.wav", 64, 2);
        const pack::InstrumentDescription d = testfiles::instrumentOf({{a, b}}, true, c.entriesSixteenBit);
        std::vector<uint8_t> bytes = testfiles::readFile(f.write(d));
        // Patches the instrument's storedSixteenBit so that it disagrees with the width the
        // entries were written in.
        patchI32(bytes, recordOffset(d) + static_cast<int64_t>(offsetof(InstrumentRecord, storedSixteenBit)),
                 c.instrumentSixteenBit ? 1 : 0);
        EXPECT_EQ(loadInstrumentFile(f.instrument, f.writeBytes(bytes)), c.loads);
        EXPECT_EQ(f.instrument.groups.size(), c.loads ? 1u : 0u);
        if (c.loads)
        {
            // The second sample's record reads back with rootKey 60. This shows the reader stepped
            // over the first entry exactly.
            EXPECT_EQ(f.instrument.groups[0]->samples.at(1)->record.rootKey, 60);
        }
    }
}

TEST(InstrumentLoader, AMissingSampleWithNoDelegateIsDroppedAndTheLoadGoesOn)
{
    LoaderFixture f;
    const std::string gone = f.wav("gone.wav");
    const std::string path = f.write(testfiles::instrumentOf({{gone, f.wav("here.wav")}}));
    // The sound is removed after the write, so the instrument names a file that is gone.
    std::filesystem::remove(gone);

    ASSERT_TRUE(loadInstrumentFile(f.instrument, path));
    ASSERT_EQ(f.instrument.groups[0]->samples.size(), 1u);
    // Only here.wav remains, with its 64 frames.
    EXPECT_EQ(f.instrument.groups[0]->samples[0]->lengthInFrames, 64u);
}

TEST(InstrumentLoader, AtMostThreePromptsForMissingSamplesMayFail)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> answers;
        bool answerWithoutTerminator;
        size_t prompts;
        size_t samples;
    };
    // Filled in below with the path of a file that exists.
    const std::string found = "FOUND";
    // Five missing samples and here.wav are loaded. After three failed prompts no more are asked,
    // and the remaining missing samples are dropped, leaving only here.wav. In the last case the
    // first answer works and three more prompts fail: 4 prompts and 2 samples.
    const Case cases[] = {
        {"no answers", {}, false, 3, 1},
        {"answers that do not open", {"/nowhere/a.wav", "/nowhere/b.wav", "/nowhere/c.wav"}, false, 3, 1},
        {"answers that do not fit the buffer", {}, true, 3, 1},
        {"a working answer costs no prompt", {found}, false, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoaderFixture f;
        const std::string here = f.wav("here.wav");
        std::vector<std::string> missing;
        for (const char* name : {"m1.wav", "m2.wav", "m3.wav", "m4.wav", "m5.wav"})
            missing.push_back(f.wav(name));
        pack::InstrumentDescription d = testfiles::instrumentOf({missing});
        // here.wav goes in at index 2 with a copy of the first record. keyLow is changed only
        // afterwards, so only m1 has 33.
        d.groups[0].samples.insert(d.groups[0].samples.begin() + 2, {here, d.groups[0].samples[0].record});
        d.groups[0].samples[0].record.keyLow = 33;
        const std::string path = f.write(d);
        for (const std::string& m : missing)
            std::filesystem::remove(m);
        // 20 frames tell the answered file apart from the 64-frame sounds.
        const std::string replacement = f.wav("replacement.wav", 20);

        RecordingDelegate delegate;
        for (const std::string& answer : c.answers)
            delegate.answers.push_back(answer == found ? replacement : answer);
        delegate.answerWithoutTerminator = c.answerWithoutTerminator;
        f.instrument.delegate = &delegate;

        ASSERT_TRUE(loadInstrumentFile(f.instrument, path));
        EXPECT_EQ(delegate.prompts.size(), c.prompts);
        EXPECT_EQ(delegate.prompts.front(), missing[0]) << "the prompt names the resolved path";
        // Progress is reported for all six entries, including the missing ones.
        EXPECT_EQ(delegate.fractions.size(), 6u);
        const auto& samples = f.instrument.groups[0]->samples;
        ASSERT_EQ(samples.size(), c.samples);
        if (c.samples == 2)
        {
            EXPECT_EQ(samples[0]->lengthInFrames, 20u) << "the answered file plays";
            EXPECT_EQ(samples[0]->record.keyLow, 33) << "with the missing sample's record";
        }
    }
}

TEST(InstrumentLoader, ProgressIsReportedOncePerSampleEntry)
{
    LoaderFixture f;
    const std::string a = f.wav("a.wav");
    const std::string b = f.wav("b.wav");
    RecordingDelegate delegate;
    f.instrument.delegate = &delegate;
    ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(testfiles::instrumentOf({{a, b}, {}, {a, b}}))));
    // Each of the three groups gets a third of the range, and sample i of n within a group adds
    // i/n of that third. The empty middle group reports nothing: 0, 0.5/3, 2/3, and 2/3 + 0.5/3.
    EXPECT_EQ(delegate.fractions,
              (std::vector<float>{0.0f, 0.5f / 3.0f, 2.0f / 3.0f, 0.5f / 3.0f + 2.0f / 3.0f}));
    EXPECT_EQ(delegate.progressPaths, (std::vector<std::string>{"a.wav", "b.wav", "a.wav", "b.wav"}));
}

TEST(InstrumentLoader, AStopAskedThroughProgressKeepsWhatWasReadButActivatesNothing)
{
    for (const bool embedded : {false, true})
    {
        SCOPED_TRACE(embedded);
        LoaderFixture f;
        const std::string a = f.wav("a.wav");
        const std::string b = f.wav("b.wav");
        RecordingDelegate delegate;
        // The third progress call belongs to the first sample of the second group. That sample is
        // not kept, so the second group stays empty.
        delegate.stopAtProgress = 3;
        f.instrument.delegate = &delegate;

        EXPECT_FALSE(
            loadInstrumentFile(f.instrument, f.write(testfiles::instrumentOf({{a, b}, {a, b}}, embedded))));
        ASSERT_EQ(f.instrument.groups.size(), 2u);
        EXPECT_EQ(f.instrument.groups[0]->samples.size(), 2u);
        EXPECT_TRUE(f.instrument.groups[1]->samples.empty());
        // After a stop nothing is activated, though the groups and header already read remain.
        EXPECT_TRUE(f.instrument.activeGroups.empty());
        EXPECT_EQ(f.instrument.name, "Test Instrument");
        EXPECT_EQ(testfiles::embeddedSampleCount(f.instrument), embedded ? 2 : 0)
            << "the samples read so far play on, embedded ones from the file they keep open";
    }
}

TEST(InstrumentLoader, AnEmbeddedEntryThatCannotBeReadIsAMissingSample)
{
    LoaderFixture f;
    const std::string a = f.wav("a.wav");
    std::vector<uint8_t> bytes = testfiles::readFile(f.write(testfiles::instrumentOf({{a, a}}, true)));
    // Overwrites the 4-byte field right after "a.wav" and its zero byte with a width of 3. Both
    // samples name this one entry, so each is prompted for as the full path a. With no answers,
    // both are dropped.
    patchI32(bytes, testfiles::find(bytes, "a.wav") + 6, 3); // bytes per sample
    RecordingDelegate delegate;
    f.instrument.delegate = &delegate;

    ASSERT_TRUE(loadInstrumentFile(f.instrument, f.writeBytes(bytes)));
    EXPECT_EQ(delegate.prompts, (std::vector<std::string>{a, a}));
    EXPECT_TRUE(f.instrument.groups[0]->samples.empty());
}

TEST(InstrumentLoader, ADamagedFileFailsAndLeavesTheInstrumentAsARefusedVersionDoes)
{
    using Damage = std::function<void(std::vector<uint8_t>&, const pack::InstrumentDescription&)>;
    struct Case
    {
        const char* what;
        bool embedded;
        Damage damage;
        bool loads;
        size_t groups;
    };
    // Returns a damage that overwrites one 4-byte field of the instrument record.
    const auto setStored = [](size_t field, int32_t value) -> Damage
    {
        return [=](std::vector<uint8_t>& bytes, const pack::InstrumentDescription& d)
        { patchI32(bytes, recordOffset(d) + static_cast<int64_t>(field), value); };
    };
    // Returns a damage that cuts the file extra bytes past the first occurrence of text.
    const auto cutAfter = [](const char* text, int64_t extra) -> Damage
    {
        return [=](std::vector<uint8_t>& bytes, const pack::InstrumentDescription&)
        { bytes.resize(static_cast<size_t>(testfiles::find(bytes, text) + extra)); };
    };
    // Returns a damage that patches the first entry's header at field bytes past "a.wav" and its
    // zero byte, as 8 bytes when wide and 4 otherwise.
    const auto entryField = [](int64_t field, int64_t value, bool wide) -> Damage
    {
        return [=](std::vector<uint8_t>& bytes, const pack::InstrumentDescription&)
        {
            const int64_t at = testfiles::find(bytes, "a.wav") + 6 + field;
            if (wide)
                patchI64(bytes, at, value);
            else
                patchI32(bytes, at, static_cast<int32_t>(value));
        };
    };
    const Case cases[] = {
        {"settings record cut short", false,
         [](auto& bytes, const auto& d) { bytes.resize(static_cast<size_t>(recordOffset(d) + 100)); }, false,
         0},
        {"negative face image size", false,
         [](auto& bytes, const auto& d) { patchI32(bytes, faceImageSizeOffset(d), -1); }, false, 0},
        {"face image larger than the rest of the file", false,
         [](auto& bytes, const auto& d) { patchI32(bytes, faceImageSizeOffset(d), 1 << 30); }, false, 0},
        {"streaming with no buffer", false,
         setStored(offsetof(InstrumentRecord, storedStreamBufferFrames), 0), false, 0},
        {"streaming buffer too large", false,
         setStored(offsetof(InstrumentRecord, storedStreamBufferFrames), engine::maxStreamBufferFrames + 1),
         false, 0},
        {"too many voices", false,
         setStored(offsetof(InstrumentRecord, storedPolyphony), engine::maxPolyphony + 1), false, 0},
        {"voice buffers too large together", false,
         [&](auto& bytes, const auto& d)
         {
             // The largest polyphony allowed together with a million-frame buffer: a pair the case
             // expects to fail as a whole.
             setStored(offsetof(InstrumentRecord, storedPolyphony), engine::maxPolyphony)(bytes, d);
             setStored(offsetof(InstrumentRecord, storedStreamBufferFrames), 1000000)(bytes, d);
         },
         false, 0},
        {"group record cut short", false, cutAfter("Group 1", 8 + 100), false, 0},
        {"sample record cut short", false, [](auto& bytes, const auto&) { bytes.resize(bytes.size() - 10); },
         false, 0},
        {"embedded header cut short", true, cutAfter("a.wav", 6 + 10), false, 0},
        {"embedded entry past the end of the file", true, entryField(16, int64_t{1} << 40, true), false, 0},
        {"embedded entry of negative size", true, entryField(8, -1, false), false, 0},
        // What may look damaged but is not.
        {"no stream buffer when not streaming", false,
         [&](auto& bytes, const auto& d)
         {
             setStored(offsetof(InstrumentRecord, storedStreamBufferFrames), 0)(bytes, d);
             setStored(offsetof(InstrumentRecord, storedDiskStreaming), 0)(bytes, d);
         },
         true, 1},
        {"no voices", false, setStored(offsetof(InstrumentRecord, storedPolyphony), 0), true, 1},
        {"ends right after the layout", false,
         [](auto& bytes, const auto& d) { bytes.resize(static_cast<size_t>(afterLayoutOffset(d))); }, true,
         0},
        {"a list of strings running past the end", false,
         [](auto& bytes, const auto& d)
         {
             bytes.resize(static_cast<size_t>(afterLayoutOffset(d)));
             Bytes count;
             count.i32(0x7FFFFFFF);
             bytes.insert(bytes.end(), count.data.begin(), count.data.end());
         },
         true, 0},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoaderFixture f;
        pack::InstrumentDescription before = testfiles::instrumentOf({{f.wav("b.wav")}});
        before.name = "Before";
        before.record.polyphony = before.record.storedPolyphony = 5;
        ASSERT_TRUE(loadInstrumentFile(f.instrument, f.write(before, "before.vrq")));
        const InstrumentRecord recordBefore = f.instrument.record;
        const std::vector<MVoice*> voicesBefore = f.voices();

        const pack::InstrumentDescription d = testfiles::instrumentOf({{f.wav("a.wav")}}, c.embedded);
        std::vector<uint8_t> bytes = testfiles::readFile(f.write(d));
        // The damage is applied to a fresh copy, which is written under another name, so the
        // "before" file is untouched.
        c.damage(bytes, d);

        EXPECT_EQ(loadInstrumentFile(f.instrument, f.writeBytes(bytes)), c.loads);
        EXPECT_EQ(f.instrument.groups.size(), c.groups);
        if (c.loads)
        {
            EXPECT_EQ(f.instrument.name, "Test Instrument");
            EXPECT_EQ(f.instrument.currentGroup, c.groups > 0 ? f.instrument.groups[0].get() : nullptr);
            EXPECT_EQ(f.instrument.activeGroups.size(), c.groups);
            continue;
        }
        // A failed load clears the face image and the groups, but keeps the earlier name, record
        // and voices.
        EXPECT_EQ(f.instrument.name, "Before");
        EXPECT_TRUE(f.instrument.faceImage.empty());
        EXPECT_TRUE(sameRecord(f.instrument.record, recordBefore));
        EXPECT_EQ(f.voices(), voicesBefore);
    }
}

// Values that are not numbers, or so far out that the engine's arithmetic would overflow into
// values that are not numbers, would reach the outputs and stay in the reverb for good.
TEST(InstrumentLoader, StoredValuesThatAreNotNumbersOrAbsurdFailTheLoad)
{
    enum class In
    {
        instrument,
        group,
        sample,
    };
    struct Case
    {
        const char* what;
        In record;
        size_t field;
        float value;
        bool loads;
    };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"sample volume 1000 dB", In::sample, offsetof(SampleRecord, volume), 1000.0f, false},
        {"sample attack not a number", In::sample, offsetof(SampleRecord, attack), nan, false},
        {"sample release infinite", In::sample, offsetof(SampleRecord, release), inf, false},
        {"sample pan not a number", In::sample, offsetof(SampleRecord, pan), nan, false},
        {"sample tuning of 1e30 cents", In::sample, offsetof(SampleRecord, fineTune), 1e30f, false},
        {"sample sustain not a number", In::sample, offsetof(SampleRecord, sustain), nan, false},
        {"group volume infinite", In::group, offsetof(GroupRecord, volume), inf, false},
        {"group attack offset not a number", In::group, offsetof(GroupRecord, attackOffset), nan, false},
        {"group fade not a number", In::group, offsetof(GroupRecord, releaseTriggerFade), nan, false},
        {"group pan of 1e20", In::group, offsetof(GroupRecord, pan), 1e20f, false},
        {"instrument volume not a number", In::instrument, offsetof(InstrumentRecord, volume), nan, false},
        {"instrument LFO depth infinite", In::instrument, offsetof(InstrumentRecord, lfoDepth), -inf, false},
        {"instrument LFO rate not a number", In::instrument, offsetof(InstrumentRecord, lfoRate), nan, false},
        {"instrument reverb level 1e9", In::instrument, offsetof(InstrumentRecord, reverbLevel), 1e9f, false},
        {"instrument glide not a number", In::instrument, offsetof(InstrumentRecord, glideTime), nan, false},
        // Values a player would set, or that only sound odd.
        {"sample volume +24 dB", In::sample, offsetof(SampleRecord, volume), 24.0f, true},
        {"sample volume -144 dB", In::sample, offsetof(SampleRecord, volume), -144.0f, true},
        {"sample release of a minute", In::sample, offsetof(SampleRecord, release), 60000.0f, true},
        {"group attack offset -5000 ms", In::group, offsetof(GroupRecord, attackOffset), -5000.0f, true},
        {"instrument LFO rate 20 Hz", In::instrument, offsetof(InstrumentRecord, lfoRate), 20.02f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoaderFixture f;
        const pack::InstrumentDescription d = testfiles::instrumentOf({{f.wav("a.wav")}});
        std::vector<uint8_t> bytes = testfiles::readFile(f.write(d));
        // The start of the record that gets patched; the field's offset is added to it.
        int64_t at = 0;
        switch (c.record)
        {
        case In::instrument:
            at = recordOffset(d);
            break;
        case In::group:
            // The group record follows "Group 1" and its zero byte, 7 + 1 bytes.
            at = testfiles::find(bytes, "Group 1") + 8;
            break;
        case In::sample:
            at = static_cast<int64_t>(bytes.size() - sizeof(SampleRecord)); // the file's last record
            break;
        }
        // Writes the float over the field in host byte order.
        std::memcpy(bytes.data() + at + c.field, &c.value, sizeof c.value);
        EXPECT_EQ(loadInstrumentFile(f.instrument, f.writeBytes(bytes)), c.loads);
        EXPECT_EQ(f.instrument.groups.size(), c.loads ? 1u : 0u);
    }

    // Integer fields are checked separately. A floor of -60 loads, while 1000000 and INT32_MIN
    // make the load fail.
    const struct
    {
        size_t field;
        int32_t value;
        bool loads;
    } velocityCases[] = {
        {offsetof(InstrumentRecord, velocityFloor), -60, true},
        {offsetof(InstrumentRecord, velocityFloor), 1000000, false},
        {offsetof(InstrumentRecord, velocityOffset), INT32_MIN, false},
    };
    for (const auto& c : velocityCases)
    {
        SCOPED_TRACE(c.value);
        LoaderFixture f;
        const pack::InstrumentDescription d = testfiles::instrumentOf({{f.wav("a.wav")}});
        std::vector<uint8_t> bytes = testfiles::readFile(f.write(d));
        patchI32(bytes, recordOffset(d) + static_cast<int64_t>(c.field), c.value);
        EXPECT_EQ(loadInstrumentFile(f.instrument, f.writeBytes(bytes)), c.loads);
    }
}

TEST(InstrumentLoader, PeekReadsTheNameOrVendorOfAnAcceptedFileOnly)
{
    LoaderFixture f;
    // An instrument with no groups. Its copy with version 241 is refused like any other version
    // past 240.
    pack::InstrumentDescription d = testfiles::instrumentOf({});
    const std::string good = f.write(d, "good.vrq");
    d.formatVersion = 241;
    const std::string refused = f.write(d, "refused.vrq");

    struct Case
    {
        std::string path;
        bool wantVendor;
        std::string out;
    };
    const Case cases[] = {
        {good, false, "Test Instrument"},
        {good, true, "Test Vendor"},
        {refused, true, "as before"},
        {f.folder.path("missing.vrq"), false, "as before"},
    };
    for (const Case& c : cases)
    {
        // Each call starts from "as before". For a refused file or a missing path the string must
        // stay as it was; the result of peekInstrumentText is not checked.
        std::string out = "as before";
        peekInstrumentText(c.path, out, c.wantVendor);
        EXPECT_EQ(out, c.out) << c.path;
    }
}
