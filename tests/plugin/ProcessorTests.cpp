/*
 * Tests for the CVRN processor: its sixteen stereo output buses and lack of inputs, the layouts it
 * refuses, its name and library folder as derived from its own module file, the raiseOutputPeaks
 * helper, and one rendered block. Each test builds its own CVRN, and the rendering test calls
 * prepareToPlay before processBlock.
 */
#include "plugin/CVRN.h"
#include "plugin/IdentityRecord.h"
#include "plugin/OwnFile.h"

#include <gtest/gtest.h>

namespace
{
// Gives JUCE's standard layout for a channel count, so a bus can be set to a size other than
// stereo; the test uses it for 1 and 4 channels.
juce::AudioChannelSet channelSetOfSize(int channels)
{
    return juce::AudioChannelSet::canonicalChannelSet(channels);
}
} // namespace

TEST(Processor, PresentsSixteenNamedStereoOutputsAndNoInputs)
{
    CVRN processor;
    EXPECT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 16);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 32);
    for (int bus = 0; bus < 16; ++bus)
    {
        const auto* b = processor.getBus(false, bus);
        ASSERT_NE(b, nullptr);
        // Bus 0 is plain "Output" and every later bus is numbered from its index plus one, so bus
        // 1 reads "Output #2" and bus 15 reads "Output #16".
        EXPECT_EQ(b->getName(), bus == 0 ? juce::String("Output") : "Output #" + juce::String(bus + 1));
        EXPECT_EQ(b->getCurrentLayout(), juce::AudioChannelSet::stereo());
    }
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.getParameters().isEmpty());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
}

TEST(Processor, AcceptsOnlyStereoOutputs)
{
    CVRN processor;
    for (const int channels : {1, 4})
    {
        auto layout = processor.getBusesLayout();
        // Only bus 1 is changed and the other fifteen stay stereo, so the refusal can come only
        // from that one bus.
        layout.outputBuses.getReference(1) = channelSetOfSize(channels);
        EXPECT_FALSE(processor.checkBusesLayoutSupported(layout)) << channels << " channels";
    }
    auto withInput = processor.getBusesLayout();
    withInput.inputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(processor.checkBusesLayoutSupported(withInput));
    // The unchanged default layout must still pass, which shows the refusals above come from the
    // edits.
    EXPECT_TRUE(processor.checkBusesLayoutSupported(processor.getBusesLayout()));
}

TEST(Processor, NameAndVendorComeTrimmedFromTheIdentityRecordOfItsOwnFile)
{
    CVRN processor;
    const auto id = identity::readIdentityFromFile(ownfile::modulePath());
    // The host-visible name is the identity record's effect name after trimming, read from the
    // same module file that the processor locates for itself.
    EXPECT_EQ(processor.getName().toStdString(), identity::trimmed(id.effectName));
    EXPECT_EQ(processor.pluginName, "Vornel");
    EXPECT_EQ(processor.vendorName, "Dunmarrow");
}

TEST(Processor, LibraryFolderLiesBesideThePluginFile)
{
    CVRN processor;
    const std::string module = ownfile::modulePath();
    // The folder name is the module path with ".instruments" appended, so "/p/plugin.so" gives
    // "/p/plugin.so.instruments".
    EXPECT_EQ(processor.instrumentsFolder.toStdString(), module + ".instruments");
}

TEST(OutputPeaksTest, KeepTheLargestMagnitudePerChannelAndPerSide)
{
    struct Case
    {
        std::vector<float> channelPeaks;
        float expectedLeft;
        float expectedRight;
    };
    const Case cases[] = {
        {{0.5f, 0.25f}, 0.5f, 0.25f},
        {{0.1f, 0.9f, 0.7f, 0.2f}, 0.7f, 0.9f},
    };
    for (const auto& c : cases)
    {
        OutputPeaks peaks{};
        std::vector<std::vector<float>> data;
        std::vector<const float*> channels;
        for (const float peak : c.channelPeaks)
            data.push_back({0.0f, -peak, peak / 2.0f});
        for (const auto& d : data)
            channels.push_back(d.data());
        // Three frames per channel, matching the three values pushed for each channel above.
        raiseOutputPeaks(peaks, channels.data(), static_cast<int>(channels.size()), 3);
        for (size_t ch = 0; ch < c.channelPeaks.size(); ++ch)
            EXPECT_FLOAT_EQ(peaks[ch].load(), c.channelPeaks[ch]);
        // The expected side values match even channels feeding the left slot and odd channels the
        // right: for 0.1, 0.9, 0.7, 0.2 the left is max(0.1, 0.7) = 0.7 and the right is max(0.9,
        // 0.2) = 0.9.
        EXPECT_FLOAT_EQ(peaks[plugin::leftPeakIndex].load(), c.expectedLeft);
        EXPECT_FLOAT_EQ(peaks[plugin::rightPeakIndex].load(), c.expectedRight);
    }
}

TEST(OutputPeaksTest, OnlyEverRise)
{
    OutputPeaks peaks{};
    // Slot 0 starts above anything in the block (0.8 against a block peak of 0.2), so it must stay
    // at 0.8, while the left slot rises from 0 to 0.2.
    peaks[0] = 0.8f;
    const std::vector<float> quiet = {0.1f, -0.2f};
    const float* channels[] = {quiet.data()};
    raiseOutputPeaks(peaks, channels, 1, 2);
    EXPECT_FLOAT_EQ(peaks[0].load(), 0.8f);
    EXPECT_FLOAT_EQ(peaks[plugin::leftPeakIndex].load(), 0.2f);
}

TEST(Processor, RendersSilenceIntoAllChannelsWithTheDefaultInstrument)
{
    CVRN processor;
    processor.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(32, 256);
    buffer.clear();
    for (int c = 0; c < 32; ++c)
        buffer.getWritePointer(c)[10] = 1.0f; // leftovers the engine must clear
    juce::MidiBuffer midi;
    // A note-on at frame 0 must still give silence, since the default instrument makes no sound.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    processor.processBlock(buffer, midi);
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(buffer.getMagnitude(c, 0, 256), 0.0f);
    // processBlock is expected to leave the MIDI buffer empty.
    EXPECT_TRUE(midi.isEmpty());
}
