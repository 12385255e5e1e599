// SFZ files as the processor's instruments: listed in the library beside instrument files, played
// as the instrument file that vornel-pack makes of them plays, named by a saved state and restored
// from it, and refused, when damaged, with the message while the instrument before plays on.

#include "ProcessorHarness.h"

#include "sfz/SfzImporter.h"
#include "support/FileBuilders.h"
#include "tools/pack/InstrumentWriter.h"
#include "tools/pack/WavWriter.h"

#include "engine/MGroup.h"
#include "plugin/PluginConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// Block size for playPhrase and the damaged-file test; the offset taken into the phrase output is
// also counted in these blocks.
constexpr int blockSize = 256;

// A drum kit of three sounds, two of them in velocity layers and one a round robin of two; the
// long one plays on past the head that stays in memory and streams.
const char* const kitText = "<control> default_path=samples/\n"
                            "<global> ampeg_release=0.02\n"
                            "<group> key=36\n"
                            "<region> sample=kick-soft.wav hivel=80\n"
                            "<region> sample=kick-loud.wav lovel=81 pan=20\n"
                            "<group> key=38 seq_length=2\n"
                            "<region> sample=snare1.wav seq_position=1\n"
                            "<region> sample=snare2.wav seq_position=2 volume=-4\n"
                            "<group> lokey=40 hikey=50 pitch_keycenter=45 loop_mode=loop_continuous\n"
                            "<region> sample=pad.wav\n";

// A sine whose period tells the sounds apart, long enough to stream where frames is large.
bool writeSine(const std::string& path, int frames, int period, int channels)
{
    // Amplitude 0.5 at 16 bits; each channel's period is lengthened by 3 frames per channel index,
    // so the two channels of a stereo file differ.
    pack::WavAudio audio;
    audio.channels = channels;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            audio.samples.push_back(
                pack::pcmValue(0.5 * std::sin(2.0 * std::numbers::pi * f / (period + 3 * c)), 16));
    // Returns writeWav's result, which writeKit expects to be true.
    return pack::writeWav(path, audio);
}

// Writes the kit into folder (relative to the harness's temporary folder); returns the SFZ's path.
std::string writeKit(const ProcessorHarness& h, const std::string& folder,
                     const std::string& fileName = "kit.sfz", const std::string& text = kitText)
{
    // All five samples are written whatever text the SFZ has, so each custom text below can refer
    // to samples/... in its folder; the 60000-frame pad is the long sound.
    EXPECT_TRUE(writeSine(h.path(folder + "/samples/kick-soft.wav"), 3000, 90, 1));
    EXPECT_TRUE(writeSine(h.path(folder + "/samples/kick-loud.wav"), 3000, 70, 2));
    EXPECT_TRUE(writeSine(h.path(folder + "/samples/snare1.wav"), 2000, 20, 1));
    EXPECT_TRUE(writeSine(h.path(folder + "/samples/snare2.wav"), 2500, 30, 1));
    EXPECT_TRUE(writeSine(h.path(folder + "/samples/pad.wav"), 60000, 150, 2));
    const std::string path = h.path(folder + "/" + fileName);
    // The SFZ is written last, beside the samples folder.
    EXPECT_TRUE(juce::File(path).replaceWithText(text));
    return path;
}

// Plays a phrase over every part of the kit, offline, and returns both channels of the first pair.
std::vector<float> playPhrase(CVRN& processor)
{
    // Non-realtime mode and prepareToPlay come before the first block, and releaseResources comes
    // after the last.
    processor.setNonRealtime(true);
    processor.prepareToPlay(44100.0, blockSize);
    // Key 36 at 60 and 120 selects each kick layer (hivel 80, lovel 81); three 38s run through the
    // snare round robin; 45, 47 and 40 fall in the pad's 40 to 50 range.
    const int keys[] = {36, 36, 38, 38, 38, 45, 47, 40};
    const int velocities[] = {60, 120, 100, 100, 90, 100, 70, 127};
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), blockSize);
    for (int b = 0; b < 440; ++b)
    {
        juce::MidiBuffer midi;
        // Every 40 blocks, up to block 280, a note starts at frame 17 and ends 30 blocks later at
        // frame 5; the last one ends at block 310.
        if (b % 40 == 0 && b / 40 < 8)
            midi.addEvent(
                juce::MidiMessage::noteOn(1, keys[b / 40], static_cast<juce::uint8>(velocities[b / 40])), 17);
        if (b % 40 == 30 && b / 40 < 8)
            midi.addEvent(juce::MidiMessage::noteOff(1, keys[b / 40]), 5);
        // Key 43 starts at block 300 and is never released, so it is the only note left sounding
        // from block 310 on.
        if (b == 300)
            midi.addEvent(juce::MidiMessage::noteOn(1, 43, static_cast<juce::uint8>(100)), 0);
        processor.processBlock(buffer, midi);
        // Channels 0 and 1 are interleaved, so each block adds 2 * blockSize values.
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back(buffer.getSample(0, i));
            out.push_back(buffer.getSample(1, i));
        }
    }
    processor.releaseResources();
    return out;
}

float peakOf(const std::vector<float>& values)
{
    float peak = 0.0f;
    for (const float v : values)
        peak = std::max(peak, std::abs(v));
    return peak;
}

juce::String loadLogOf(const ProcessorHarness& h)
{
    // The log file's name comes from plugin::loadLogFileName, beside the settings file.
    return h.settingsFile().getSiblingFile(plugin::loadLogFileName).loadFileAsString();
}
} // namespace

TEST(SfzInstruments, AreListedBesideInstrumentFilesInPathOrderUnderTheirNames)
{
    ProcessorHarness h;
    h.writeWav("Library/a.wav");
    const std::string piano = h.writeLibraryInstrument("Piano.vrq", "Piano", {{}});
    const std::string kit = writeKit(h, "Library/Drums");
    const std::string pads =
        writeKit(h, "Library", "Pads.sfz", "<control> label=Warm Pads\n<region> sample=samples/pad.wav\n");
    // The extension is upper case here, and the file is still listed.
    const std::string loud = writeKit(h, "Library", "Loud.SFZ", "<region> sample=samples/snare1.wav\n");
    // An unclosed header and an SFZ without regions must both be left out of the list.
    writeKit(h, "Library", "broken.sfz", "<region sample=samples/pad.wav\n");
    writeKit(h, "Library", "fragment.sfz", "<control> label=No Regions\n");
    // An instrument in parts: the parts are no instruments of their own.
    const std::string whole =
        writeKit(h, "Library/Split", "whole.sfz", "#include \"parts/../parts/a.sfz\"\n");
    writeKit(h, "Library/Split", "parts/a.sfz",
             "<region> sample=samples/pad.wav\n#include \"parts/b.sfz\"\n");
    writeKit(h, "Library/Split", "parts/b.sfz", "<region> sample=samples/snare1.wav key=62\n");

    auto processor = h.makeProcessor();
    juce::StringArray listed;
    for (const auto& file : processor->libraryFiles)
        listed.add(file.getFullPathName());
    // Sorted by full path: Drums/kit.sfz, Loud.SFZ, Pads.sfz, Piano.vrq, Split/whole.sfz; a.wav
    // and the two bad files are absent.
    EXPECT_EQ(listed, juce::StringArray(kit, loud, pads, piano, whole));
    EXPECT_EQ(processor->libraryNames, juce::StringArray("kit", "Loud", "Warm Pads", "Piano", "whole"));
    EXPECT_EQ(processor->getProgramName(2), "Warm Pads");

    EXPECT_EQ(processor->instrument.name, "kit") << "the first instrument of the library loads";
    EXPECT_TRUE(processor->lastLoadSucceeded);
    EXPECT_EQ(processor->instrument.groups.size(), 2u) << "sounds, and the snare's round robin";
}

TEST(SfzInstruments, AProgramChangeToAnSfzPlaysAsTheInstrumentFileVornelPackMakesOfIt)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("A first.vrq", "First", {{"a.wav"}});
    const std::string sfz = writeKit(h, "Library/Kit");
    pack::InstrumentDescription packed;
    std::vector<std::string> notes;
    std::string error;
    // The kit is imported and written out as an instrument file, Packed.vrq, in the same library.
    ASSERT_TRUE(sfz::importSfz(sfz, true, packed, notes, error)) << error;
    ASSERT_TRUE(pack::writeInstrument(packed, h.path("Library/Packed.vrq"), error)) << error;

    // Each call makes a fresh processor that starts on First ("A first.vrq" sorts before the
    // others), finds the program by file name, switches to it with an editor attached and plays
    // the phrase.
    auto played = [&](const juce::String& fileName)
    {
        auto processor = h.makeProcessor();
        EXPECT_EQ(processor->instrument.name, "First");
        int program = -1;
        for (int i = 0; i < processor->libraryFiles.size(); ++i)
            if (processor->libraryFiles[i].getFileName() == fileName)
                program = i;
        RecordingEditor editor;
        processor->attachEditor(editor);
        processor->setCurrentProgram(program);
        EXPECT_TRUE(finishLoads(*processor));
        processor->detachEditor(editor);
        EXPECT_TRUE(processor->lastLoadSucceeded);
        EXPECT_EQ(processor->getCurrentProgram(), program);
        EXPECT_EQ(processor->instrument.name, "kit");
        EXPECT_GT(editor.progressReports.load(), 0) << "progress as for any load";
        // Equal counts mean every overlay shown during the load was hidden again.
        EXPECT_EQ(editor.overlaysShown.load(), editor.overlaysHidden.load());
        return playPhrase(*processor);
    };
    const std::vector<float> fromSfz = played("kit.sfz");
    const std::vector<float> fromFile = played("Packed.vrq");
    ASSERT_EQ(fromSfz.size(), fromFile.size());
    // The two outputs must match value for value over the whole phrase.
    for (size_t i = 0; i < fromSfz.size(); ++i)
        ASSERT_EQ(fromSfz[i], fromFile[i]) << "value " << i;
    // The range starts at block 320, after every note-off, so only the held key 43 on the looping
    // pad can sound there.
    EXPECT_GT(peakOf(std::vector<float>(fromSfz.begin() + 2 * blockSize * 320, fromSfz.end())), 0.01f)
        << "the long sound plays on past its head";
}

TEST(SfzInstruments, AStateNamingAnSfzRestoresItWhereverInTheLibraryItLies)
{
    // The same test runs at the top of the library and two folders down.
    for (const std::string folder : {"Library", "Library/Kits/Acoustic"})
    {
        SCOPED_TRACE(folder);
        ProcessorHarness h;
        h.writeWav("a.wav");
        h.writeLibraryInstrument("A first.vrq", "First", {{"a.wav"}});
        const std::string sfz = writeKit(h, folder);
        auto processor = h.makeProcessor();
        processor->requestInstrumentLoad(-1, sfz, false, true);
        // The name is checked straight after the request, so this load has finished by the time
        // the call returns.
        ASSERT_EQ(processor->instrument.name, "kit");
        MInstrument& saved = processor->instrument;
        saved.record.volume = -7.0f;
        saved.groups[0]->record.pan = -0.5f;
        // All groups are deactivated, then only group 1 is activated and made current, which makes
        // currentGroupIndex 1 a change from the default.
        for (auto& group : saved.groups)
            saved.deactivateGroup(group.get());
        saved.activateGroup(saved.groups[1].get());
        saved.currentGroup = saved.groups[1].get();
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        // The state's data, read as a C string, is just the SFZ's file name.
        EXPECT_EQ(juce::String(static_cast<const char*>(state.getData())), "kit.sfz");

        auto reopened = h.makeProcessor();
        ASSERT_EQ(reopened->instrument.name, "First");
        reopened->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_TRUE(reopened->lastLoadSucceeded);
        // The restore must find the file by name in the library, even in the nested folder.
        EXPECT_EQ(reopened->getCurrentInstrumentPath(), juce::String(sfz));
        const MInstrument& restored = reopened->instrument;
        EXPECT_EQ(restored.name, "kit");
        EXPECT_FLOAT_EQ(restored.record.volume, -7.0f);
        ASSERT_EQ(restored.groups.size(), 2u);
        EXPECT_FLOAT_EQ(restored.groups[0]->record.pan, -0.5f);
        EXPECT_EQ(restored.currentGroupIndex(), 1);
    }
}

TEST(SfzInstruments, ADamagedSfzFailsWithTheMessageAndTheInstrumentBeforePlaysOn)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("Before.vrq", "Before", {{"a.wav"}});
    struct Case
    {
        const char* what;
        const char* text;
        const char* reason; // in the log
    };
    const Case cases[] = {
        {"a value out of range", "<region> sample=samples/pad.wav lovel=128\n", "lovel=128 is out of range"},
        {"a missing sample", "<region> sample=samples/gone.wav\n", "gone.wav"},
        {"an unknown header", "<region> sample=samples/pad.wav\n<nonsense>\n", "nonsense"},
        {"no region that plays", "<region> sample=*sine\n", "no region plays a sample"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The damaged file lies outside the library, so Before stays the first library instrument;
        // each case writes it again and clears the recorded messages.
        const std::string damaged = writeKit(h, "Elsewhere", "damaged.sfz", c.text);
        h.dialogs->messages.clear();
        auto processor = h.makeProcessor();
        ASSERT_EQ(processor->instrument.name, "Before");
        const MGroup* groupBefore = processor->instrument.groups.at(0).get();
        RecordingEditor editor;
        processor->attachEditor(editor);
        processor->requestInstrumentLoad(-1, damaged, false, false);
        ASSERT_TRUE(finishLoads(*processor));
        // The message is shown through the message thread, so messages are pumped until it
        // appears.
        ASSERT_TRUE(pumpMessagesUntil([&] { return !h.dialogs->messages.isEmpty(); }));
        processor->detachEditor(editor);
        EXPECT_EQ(h.dialogs->messages, juce::StringArray("Vornel: Unable to load this instrument."));
        EXPECT_FALSE(processor->lastLoadSucceeded);
        EXPECT_EQ(processor->instrument.name, "Before");
        ASSERT_EQ(processor->instrument.groups.size(), 1u);
        // The same group pointer shows the instrument before was kept, not rebuilt.
        EXPECT_EQ(processor->instrument.groups[0].get(), groupBefore);
        EXPECT_EQ(editor.overlaysShown.load(), editor.overlaysHidden.load());

        processor->prepareToPlay(44100.0, blockSize);
        juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        // A loud note on key 60 must sound, which shows the instrument before still plays after
        // the failure.
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)), 0);
        processor->processBlock(buffer, midi);
        EXPECT_GT(buffer.getMagnitude(0, 0, blockSize), 0.0f) << "the instrument before plays on";
        processor->releaseResources();

        const juce::String log = loadLogOf(h);
        // Every failure logs the SFZ's path and "could not be loaded", followed by the case's
        // reason.
        EXPECT_TRUE(log.contains(juce::String(damaged) + ": could not be loaded: ")) << log;
        EXPECT_TRUE(log.contains(c.reason)) << log;
    }
}

TEST(SfzInstruments, WhatTheImportNotesGoesToTheLoadsLog)
{
    ProcessorHarness h;
    const std::string sfz =
        writeKit(h, "Library", "kit.sfz", "<region> sample=samples/pad.wav cutoff=500 lfo02_freq=3\n");
    auto processor = h.makeProcessor();
    ASSERT_TRUE(processor->lastLoadSucceeded);
    const juce::String log = loadLogOf(h);
    EXPECT_TRUE(log.contains(juce::String(sfz) + ": ")) << log;
    EXPECT_TRUE(log.contains(" notes of the SFZ import:\n")) << log;
    EXPECT_TRUE(log.contains("    opcode cutoff has no counterpart and is ignored")) << log;
    EXPECT_TRUE(log.contains("    opcode lfoN_freq has no counterpart and is ignored")) << log;
    // Ignored opcodes are logged as notes and do not fail the load.
    EXPECT_FALSE(log.contains("could not be loaded")) << log;
}
