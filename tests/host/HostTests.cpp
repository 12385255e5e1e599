// Loads the built VST3 and LV2 plug-ins the way a host does, with JUCE's own hosting classes, and
// checks what a host sees: the outputs, MIDI, a silent render of the default instrument and a
// state round trip.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// One hosting format under test: a display name and a factory that returns the instance or leaves
// a reason in its argument.
struct HostedFormat
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginInstance>(juce::String&)> create;
};

// GoogleTest calls this to print a parameter, so failures name the format instead of dumping the
// struct's bytes.
void PrintTo(const HostedFormat& format, std::ostream* out)
{
    *out << format.name;
}

// Asks the format what the file or URI holds and builds the first description found, at 44100 Hz
// with 512-sample blocks.
std::unique_ptr<juce::AudioPluginInstance> createFrom(juce::AudioPluginFormat& format,
                                                      const juce::String& identifier, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile(descriptions, identifier);
    // An empty result fills the error itself, because createInstanceFromDescription is never
    // reached to do so.
    if (descriptions.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return nullptr;
    }
    return format.createInstanceFromDescription(*descriptions[0], 44100.0, 512, error);
}

std::unique_ptr<juce::AudioPluginInstance> createVst3(juce::String& error)
{
    // Static, so one format object serves every test in the process.
    static juce::VST3PluginFormat format;
    return createFrom(format, VORNEL_VST3_BUNDLE, error);
}

std::unique_ptr<juce::AudioPluginInstance> createLv2(juce::String& error)
{
    static juce::LV2PluginFormat format;
    // LV2 plug-ins are found by URI, so the folder holding the bundle must be scanned first or
    // createFrom finds nothing.
    format.searchPathsForPlugins(
        juce::FileSearchPath(juce::File(VORNEL_LV2_BUNDLE).getParentDirectory().getFullPathName()), false,
        false);
    return createFrom(format, VORNEL_LV2_URI, error);
}

class HostedPlugin : public ::testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = GetParam().create(error);
        // A failed ASSERT in SetUp ends the test before its body, so the bodies may use plugin
        // without a null check.
        ASSERT_NE(plugin, nullptr) << error;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_P(HostedPlugin, ShowsSixteenStereoOutputsNoInputsAndMidiIn)
{
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 0);
    // 16 stereo buses, 2 channels each, give 32 outputs.
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 32);
    ASSERT_EQ(plugin->getBusCount(false), 16);
    for (int bus = 0; bus < 16; ++bus)
    {
        const auto* b = plugin->getBus(false, bus);
        EXPECT_EQ(b->getNumberOfChannels(), 2);
        // Bus 0 is named "Output" and bus n (from 1) "Output #n+1", so the last is "Output #16".
        EXPECT_EQ(b->getName(), bus == 0 ? juce::String("Output") : "Output #" + juce::String(bus + 1));
    }
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_TRUE(plugin->getPluginDescription().isInstrument);
}

TEST_P(HostedPlugin, RendersSilenceWithTheDefaultInstrument)
{
    plugin->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(plugin->getTotalNumOutputChannels(), 512);
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 12);
        plugin->processBlock(buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            ASSERT_EQ(buffer.getMagnitude(c, 0, 512), 0.0f) << "channel " << c;
    }
    plugin->releaseResources();
}

TEST_P(HostedPlugin, StateSurvivesARoundTrip)
{
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    plugin->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    plugin->getStateInformation(again);
    // Compared byte for byte: a restore that changes any byte of the state fails here.
    EXPECT_EQ(saved, again);
}

// The third argument names each instance after the format, e.g.
// Formats/HostedPlugin.StateSurvivesARoundTrip/LV2.
INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin,
                         ::testing::Values(HostedFormat{"VST3", createVst3}, HostedFormat{"LV2", createLv2}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });
