// The built VST3 and LV2 plug-ins with an instrument library beside them, hosted through JUCE's
// hosting classes as a host would: the library's instruments are the host's programs, a program
// change loads that instrument, and a saved state brings the instrument and a changed setting
// back in a new instance, audibly.

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
// Used both to create and prepare instances and to size every rendered buffer.
constexpr int blockSize = 512;
// MIDI controller 7 is channel volume; the restore test sends it and expects it back from the
// saved state.
constexpr int controllerVolume = 7;
// Mid-scale value; the expected level at restore is derived from it below.
constexpr int volumeValue = 64;

// The level of the constant sound each instrument plays: only Beta is heard.
constexpr int16_t alphaLevel = 0;
constexpr int16_t betaLevel = 8000;

// Which built bundle to host and whether to go through the LV2 or the VST3 format.
struct LibraryFormat
{
    const char* name;
    // The path is copied into the test's Plugins folder, so instruments can sit in
    // Vornel.instruments beside the copy.
    const char* bundle; // the built bundle, copied beside a library of the test's own
    bool lv2;
};

void PrintTo(const LibraryFormat& format, std::ostream* out)
{
    *out << format.name;
}

class PluginWithLibrary : public ::testing::TestWithParam<LibraryFormat>
{
protected:
    // Order matters: bundle copy and instruments first, then for LV2 the helper writes the
    // description from that library, and only then is the folder scanned.
    void SetUp() override
    {
        const std::filesystem::path source(GetParam().bundle);
        const std::filesystem::path plugins(folder.path("Plugins"));
        bundle = plugins / source.filename();
        std::filesystem::create_directories(plugins);
        std::filesystem::copy(source, bundle, std::filesystem::copy_options::recursive);

        writeInstrument("Plugins/Vornel.instruments/A.vrq", "Alpha", alphaLevel);
        writeInstrument("Plugins/Vornel.instruments/B.vrq", "Beta", betaLevel);
        // As installed: LV2 hosts take every folder beside the bundle for one.
        juce::File(folder.path("Plugins/Vornel.instruments/manifest.ttl"))
            .replaceWithText("# no plug-ins here\n");

        if (GetParam().lv2)
        {
            // LV2 hosts read the programs from the bundle's description, written from the library.
            const std::string command = std::string("\"") + VORNEL_LV2_HELPER + "\" \"" +
                                        (bundle / "libVornel.so").string() + "\" > /dev/null";
            // A non-zero exit stops setup here, before a scan would find a bundle without
            // programs.
            ASSERT_EQ(std::system(command.c_str()), 0);
            lv2Format = std::make_unique<juce::LV2PluginFormat>();
            lv2Format->searchPathsForPlugins(juce::FileSearchPath(plugins.string()), false, false);
        }
        else
        {
            vst3Format = std::make_unique<juce::VST3PluginFormat>();
        }
    }

    // One second of a constant sample value at 44100 frames, with disk streaming turned off in the
    // written instrument.
    void writeInstrument(const std::string& path, const std::string& name, int16_t level)
    {
        pack::WavAudio audio;
        audio.samples.assign(44100, level);
        // The WAV goes to the temporary folder's root, named after the instrument, e.g. Beta.wav.
        const std::string wav = folder.path(name + ".wav");
        ASSERT_TRUE(pack::writeWav(wav, audio));
        auto description = testfiles::instrumentOf({{wav}});
        description.name = name;
        description.record.diskStreaming = description.record.storedDiskStreaming = 0;
        std::string error;
        ASSERT_TRUE(pack::writeInstrument(description, folder.path(path), error)) << error;
    }

    // Uses whichever format SetUp made: LV2 looks the plug-in up by its URI, VST3 by the copied
    // bundle's path.
    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::AudioPluginFormat& format = lv2Format != nullptr
                                              ? static_cast<juce::AudioPluginFormat&>(*lv2Format)
                                              : static_cast<juce::AudioPluginFormat&>(*vst3Format);
        juce::OwnedArray<juce::PluginDescription> descriptions;
        format.findAllTypesForFile(descriptions, lv2Format != nullptr ? juce::String(VORNEL_LV2_URI)
                                                                      : juce::String(bundle.string()));
        // Returns null when nothing is found or the instance can't be built; the error text is
        // dropped.
        if (descriptions.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*descriptions[0], 44100.0, blockSize, error);
        if (instance != nullptr)
            instance->prepareToPlay(44100.0, blockSize);
        return instance;
    }

    TempFolder folder;
    std::filesystem::path bundle;
    std::unique_ptr<juce::LV2PluginFormat> lv2Format;
    std::unique_ptr<juce::VST3PluginFormat> vst3Format;
};

// Polls up to 3000 times with 10 ms of message-loop time between, about 30 s, then gives one last
// check.
bool waitFor(const std::function<bool()>& done)
{
    for (int round = 0; round < 3000; ++round)
    {
        if (done())
            return true;
        // Running the message loop lets work the plug-in posts to it, such as loading an
        // instrument, complete between checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return done();
}

// Renders one cleared block; when peak is given, it is raised to channel 0's magnitude, so callers
// collect a maximum over blocks.
void process(juce::AudioPluginInstance& plugin, juce::MidiBuffer& midi, float* peak = nullptr)
{
    juce::AudioBuffer<float> buffer(plugin.getTotalNumOutputChannels(), blockSize);
    buffer.clear();
    plugin.processBlock(buffer, midi);
    if (peak != nullptr)
        *peak = std::max(*peak, buffer.getMagnitude(0, 0, blockSize));
}

// The loudest a note gets over a few blocks; all sound is stopped again afterwards.
float notePeak(juce::AudioPluginInstance& plugin)
{
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        process(plugin, midi, &peak);
    }
    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::allSoundOff(1), 0);
        process(plugin, midi);
    }
    return peak;
}
} // namespace

TEST_P(PluginWithLibrary, OffersTheLibraryInstrumentsAsPrograms)
{
    auto plugin = create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getNumPrograms(), 2);
    juce::StringArray names{plugin->getProgramName(0), plugin->getProgramName(1)};
    // Sorted, since the test does not fix which program index each instrument gets.
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray("Alpha", "Beta"));
}

TEST_P(PluginWithLibrary, AProgramChangeAndAChangedSettingComeBackFromTheSavedState)
{
    auto original = create();
    ASSERT_NE(original, nullptr);
    // Chooses whichever index is named Beta, as the order is not fixed.
    original->setCurrentProgram(original->getProgramName(0) == "Beta" ? 0 : 1);
    ASSERT_TRUE(waitFor([&] { return notePeak(*original) > 0.01f; })) << "Beta is loaded and heard";
    // Beta's peak at full volume, the reference for the level measured after the restore.
    const float betaPeak = notePeak(*original);

    juce::MidiBuffer volume;
    volume.addEvent(juce::MidiMessage::controllerEvent(1, controllerVolume, volumeValue), 0);
    // The controller goes through processBlock before the state is saved, so the saved state has
    // to carry it.
    process(*original, volume);
    juce::MemoryBlock saved;
    original->getStateInformation(saved);
    // The first instance is gone before the second is made, so the restored sound can only come
    // from the saved state.
    original.reset();

    auto restored = create();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // With 64: (127 − 64) / 127 × −60 ≈ −29.76 dB, and 10^(−29.76 / 20) ≈ 0.0325 of Beta's peak.
    const float expectedVolumeDb = static_cast<float>(127 - volumeValue) / 127.0f * -60.0f;
    const float expectedRatio = std::pow(10.0f, expectedVolumeDb / 20.0f);
    float ratio = 0.0f;
    EXPECT_TRUE(waitFor(
        [&]
        {
            ratio = notePeak(*restored) / betaPeak;
            // Within 0.002 of the expected ratio; waitFor repeats the measurement until the
            // restored instrument has loaded.
            return std::abs(ratio - expectedRatio) < 0.002f;
        }))
        << "heard at " << ratio << " of Beta's level, expected " << expectedRatio;
}

// Each format carries the bundle path and the flag that chooses its hosting path.
INSTANTIATE_TEST_SUITE_P(Formats, PluginWithLibrary,
                         ::testing::Values(LibraryFormat{"VST3", VORNEL_VST3_BUNDLE, false},
                                           LibraryFormat{"LV2", VORNEL_LV2_BUNDLE, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });
