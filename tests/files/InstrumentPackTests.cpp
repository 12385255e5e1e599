/*
 * Tests for building instruments: a text description naming WAV files is parsed with
 * pack::parseDescription, written by pack::writeInstrument, and loaded back with
 * loadInstrumentFile so its fields and audio can be checked. One test checks that a well-formed
 * description survives this round trip, with its audio either embedded or stored beside the
 * instrument. One checks that faulty descriptions are refused with an error that starts with their
 * line number. One checks that WAV audio of other bit depths is converted on writing, or that the
 * writing fails.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/InstrumentFile.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"
#include "tools/pack/Description.h"

#include <gtest/gtest.h>

TEST(InstrumentPack, ADescriptionBuildsTheInstrumentItDescribes)
{
    TempFolder folder;
    pack::WavAudio looped = testfiles::rampAudio(100, 1);
    // The loop's last frame is 59, and the loaded sample's loopEnd is expected to be 60, one past
    // it.
    looped.loops = {{20, 59}};
    ASSERT_TRUE(pack::writeWav(folder.path("audio/C4.wav"), looped));
    ASSERT_TRUE(pack::writeWav(folder.path("audio/D4.wav"), testfiles::rampAudio(50, 2)));
    ASSERT_TRUE(testfiles::writeFile(folder.path("face.png"), {0x89, 'P', 'N', 'G'}));

    // Every check below runs once with the audio embedded and once with it beside the instrument;
    // the audio value is spliced into the description text.
    for (const std::string audio : {"embedded", "beside"})
    {
        SCOPED_TRACE(audio);
        const std::string text = R"(# a small piano
name = Little Piano
vendor = Someone
audio = )" + audio + R"(
sixteenBit = 0
polyphony = 12
lfoRate = 4.5
faceImage = face.png

[group Soft Layer]
velocityHigh = 63
pan = -0.25

[sample audio/C4.wav]
rootKey = 60
keyHigh = 61

[sample audio/D4.wav]
keyLow = 62
start = 3
)";
        pack::InstrumentDescription description;
        std::string error;
        ASSERT_TRUE(pack::parseDescription(text, folder.path(), description, error)) << error;
        // The output sits in its own subfolder, so audio kept beside it is named through "../", as
        // the check after loading expects.
        const std::string path = folder.path("out/piano.vrq");
        ASSERT_TRUE(pack::writeInstrument(description, path, error)) << error;

        MInstrument instrument;
        ASSERT_TRUE(loadInstrumentFile(instrument, path));
        EXPECT_EQ(instrument.name, "Little Piano");
        EXPECT_EQ(instrument.vendor, "Someone");
        EXPECT_EQ(instrument.faceImage, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
        EXPECT_EQ(instrument.record.polyphony, 12);
        EXPECT_EQ(instrument.record.sixteenBit, 0u);
        EXPECT_EQ(instrument.record.lfoRate, 4.5f);
        EXPECT_EQ(testfiles::embeddedSampleCount(instrument) > 0, audio == "embedded");
        // The raw bytes of the written file are searched, because the name is a fact of the file
        // rather than of the loaded instrument.
        EXPECT_EQ(testfiles::find(testfiles::readFile(path), "../audio/D4.wav") > 0, true)
            << "audio beside the instrument is named relative to it";
        ASSERT_EQ(instrument.groups.size(), 1u);
        const MGroup& group = *instrument.groups[0];
        EXPECT_EQ(group.name, "Soft Layer");
        EXPECT_EQ(group.record.velocityHigh, 63);
        EXPECT_EQ(group.record.pan, -0.25f);
        // The description sets no keyHigh for the group, so 127 is expected.
        EXPECT_EQ(group.record.keyHigh, 127) << "unset group settings keep a new group's";
        ASSERT_EQ(group.samples.size(), 2u);
        const SampleRecord& c4 = group.samples[0]->record;
        EXPECT_EQ(c4.keyHigh, 61);
        EXPECT_EQ(c4.loopMode, loopModeLoop) << "the loop comes from the WAV file";
        EXPECT_EQ(c4.loopStart, 20u);
        EXPECT_EQ(c4.loopEnd, 60u);
        const MSample& d4 = *group.samples[1];
        EXPECT_EQ(d4.record.keyLow, 62);
        // D4 has 50 frames and the description sets no end, so the end is its last index, 49.
        EXPECT_EQ(d4.record.end, 49u);
        ASSERT_FALSE(d4.heldFramesFloat().empty());
        // With start = 3, the first held frame is expected to be the ramp's value at frame 3,
        // scaled by 1/32768.
        EXPECT_EQ(d4.heldFramesFloat()[0], static_cast<float>(testfiles::rampValue(3, 0)) / 32768.0f);
    }
}

TEST(InstrumentPack, AFaultyDescriptionIsRefusedWithItsLineNumber)
{
    TempFolder folder;
    ASSERT_TRUE(pack::writeWav(folder.path("a.wav"), testfiles::rampAudio(10, 1)));
    struct Case
    {
        const char* text;
        const char* errorStart;
    };
    const Case cases[] = {
        {"[sample a.wav]\n", "line 1:"},
        {"name = x\nbogus = 1\n", "line 2:"},
        {"polyphony twelve\n", "line 1:"},
        {"polyphony = twelve\n", "line 1:"},
        {"audio = inside\n", "line 1:"},
        {"[group G]\n\n[sample missing.wav]\n", "line 3:"},
        {"[group G]\n[sample a.wav]\nvelocityCurve = 1\n", "line 3:"},
        {"[layer G]\n", "line 1:"},
    };
    for (const Case& c : cases)
    {
        pack::InstrumentDescription description;
        std::string error;
        EXPECT_FALSE(pack::parseDescription(c.text, folder.path(), description, error)) << c.text;
        // rfind with position 0 matches only at the start of the string, so this checks a prefix.
        EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.text << " gave " << error;
    }
}

// A 16-bit instrument embeds 32-bit audio by its top 16 bits; audio that cannot be converted in
// full fails the writing instead of being stored as silence.
TEST(InstrumentPack, EmbeddedAudioIsConvertedOrRefused)
{
    struct Case
    {
        int bits;
        bool sixteenBit;
        bool written;
    };
    for (const Case c :
         {Case{32, true, true}, Case{32, false, true}, Case{24, true, true}, Case{64, true, false}})
    {
        SCOPED_TRACE(std::to_string(c.bits) + (c.sixteenBit ? " bits into 16-bit" : " bits into float"));
        TempFolder folder;
        const std::string wav = folder.path("a.wav");
        if (c.bits == 64)
        {
            // No writer makes 64-bit PCM: one stereo frame by hand.
            testfiles::Bytes data;
            // One stereo frame of two 64-bit samples, each written as two 32-bit words.
            data.u32(0).u32(0x40000000u).u32(0).u32(0x40000000u);
            ASSERT_TRUE(testfiles::writeFile(
                wav, testfiles::riffWave({testfiles::fmtChunk(2, 64), testfiles::chunk("data", data.data)})));
        }
        else
        {
            ASSERT_TRUE(pack::writeWav(wav, testfiles::rampAudio(50, 2, c.bits)));
        }
        const pack::InstrumentDescription description = testfiles::instrumentOf({{wav}}, true, c.sixteenBit);
        std::string error;
        EXPECT_EQ(pack::writeInstrument(description, folder.path("i.vrq"), error), c.written) << error;
        if (!c.written)
        {
            // The failure must name the unconvertible file.
            EXPECT_NE(error.find("a.wav"), std::string::npos) << error;
            continue;
        }

        MInstrument instrument;
        ASSERT_TRUE(loadInstrumentFile(instrument, folder.path("i.vrq")));
        const MSample& sample = *instrument.groups.at(0)->samples.at(0);
        // The first and last frames of the 50-frame ramp are checked.
        for (uint64_t frame : {0u, 49u})
        {
            float left = 0.0f;
            float right = 0.0f;
            sample.frameAt(static_cast<int64_t>(frame), left, right);
            // The expected value is the same for 24 and 32 bits and for both storage kinds, so
            // each conversion must give back the ramp's 16-bit value.
            EXPECT_EQ(left, static_cast<float>(testfiles::rampValue(frame, 0)) / 32768.0f);
            EXPECT_EQ(right, static_cast<float>(testfiles::rampValue(frame, 1)) / 32768.0f);
        }
    }
}
