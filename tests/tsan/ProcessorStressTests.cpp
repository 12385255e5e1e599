// The processor under ThreadSanitizer, driven as hosts drive it: any data race or lock-order
// inversion it sees fails the run. Hosts call the processor from several threads at once and
// without the callback lock for most calls:
//
// - the audio thread processes blocks with notes, holding the callback lock and skipping blocks
//   while processing is suspended, as the plug-in wrappers do;
// - a host thread prepares and resets the plug-in, changes its program, saves its state and
//   restores saved states (each restore a load of its own on that thread);
// - the message thread changes settings as the editor does, while it can hold the instrument,
//   and lets the processor's messages run;
// - the processor's loading thread and the engine's streaming thread do their own work.
//
// VORNEL_STRESS_ROUNDS sets how many rounds the host thread makes (a few by default).

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include "engine/MGroup.h"
#include "engine/MSample.h"
#include "engine/Relaxed.h"
#include "plugin/CNoDialogs.h"
#include "plugin/CVRN.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=" VORNEL_TSAN_SUPPRESSIONS;
}

namespace
{
constexpr int blockFrames = 256;

int stressRounds()
{
    const char* rounds = std::getenv("VORNEL_STRESS_ROUNDS");
    const int asked = rounds != nullptr ? std::atoi(rounds) : 0;
    return asked > 0 ? asked : 40;
}

// A library of three instruments of three groups: in memory, streamed from WAV files and streamed
// from embedded audio.
class StressLibrary
{
public:
    StressLibrary()
    {
        pack::WavAudio looped = testfiles::rampAudio(3000, 2, 16);
        looped.loops.push_back({500, 2499});
        pack::writeWav(folder.path("looped.wav"), looped);
        pack::writeWav(folder.path("short.wav"), testfiles::rampAudio(700, 1, 24));
        write("Library/Memory.vrq", false, false);
        write("Library/Streamed.vrq", true, false);
        write("Library/Embedded.vrq", true, true);
    }

    juce::String library() const { return juce::String(folder.path("Library")); }
    juce::File settings() const { return juce::File(folder.path("Settings/pluginsettings.dat")); }

private:
    void write(const std::string& name, bool streamed, bool embedded)
    {
        pack::InstrumentDescription instrument =
            testfiles::instrumentOf({{folder.path("looped.wav"), folder.path("short.wav")},
                                     {folder.path("short.wav")},
                                     {folder.path("looped.wav")}},
                                    embedded);
        instrument.name = name;
        instrument.record.diskStreaming = instrument.record.storedDiskStreaming = streamed ? 1 : 0;
        instrument.record.streamBufferFrames = instrument.record.storedStreamBufferFrames = 64;
        instrument.record.polyphony = instrument.record.storedPolyphony = 16;
        std::string error;
        EXPECT_TRUE(pack::writeInstrument(instrument, folder.path(name), error)) << error;
    }

    TempFolder folder;
};

void audioThread(CVRN& processor, const std::atomic<bool>& done)
{
    std::minstd_rand random(1);
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), blockFrames);
    for (int block = 0; !done.load(); ++block)
    {
        const juce::ScopedLock guard(processor.getCallbackLock());
        if (processor.isSuspended())
            continue;
        juce::MidiBuffer midi;
        const int key = 36 + static_cast<int>(random() % 48);
        midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(1 + key)), 0);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, static_cast<int>(random() % 128)),
                      blockFrames / 2);
        midi.addEvent(juce::MidiMessage::noteOff(1, key - 12), blockFrames - 1);
        processor.processBlock(buffer, midi);
    }
}

void hostThread(CVRN& processor, int rounds, std::atomic<bool>& done)
{
    std::minstd_rand random(2);
    juce::MemoryBlock saved;
    for (int round = 0; round < rounds; ++round)
    {
        processor.prepareToPlay(round % 2 == 0 ? 44100.0 : 48000.0, blockFrames);
        processor.reset();
        processor.setCurrentProgram(static_cast<int>(random() % 3));
        processor.getCurrentProgram();
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        if (round % 3 == 0)
            saved = state;
        if (round % 4 == 1 && saved.getSize() > 0)
            processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    }
    done = true;
}

// The editor's part: settings changed while the instrument can be held.
void changeSettingsAsTheEditorDoes(CVRN& processor, std::minstd_rand& random)
{
    if (!processor.tryHoldInstrument())
        return;
    MInstrument& instrument = processor.instrument;
    relaxedStore(instrument.record.volume, -static_cast<float>(random() % 20));
    instrument.applySettings();
    for (auto& group : instrument.groups)
    {
        relaxedStore(group->record.pan, static_cast<float>(random() % 3) - 1.0f);
        for (auto& sample : group->samples)
            sample->updateDerived();
    }
    processor.releaseInstrument();
}
} // namespace

TEST(ProcessorStress, HostAudioMessageLoadingAndStreamingThreadsAtOnce)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const StressLibrary files;
    CVRNSetup setup;
    setup.instrumentsFolder = files.library();
    setup.settingsFile = files.settings();
    setup.dialogs = std::make_unique<CNoDialogs>();
    auto processor = std::make_unique<CVRN>(std::move(setup));
    ASSERT_EQ(processor->getNumPrograms(), 3);
    processor->prepareToPlay(44100.0, blockFrames);

    std::atomic<bool> hostDone{false};
    std::atomic<bool> audioDone{false};
    std::thread audio(audioThread, std::ref(*processor), std::cref(audioDone));
    std::thread host(hostThread, std::ref(*processor), stressRounds(), std::ref(hostDone));
    std::minstd_rand random(3);
    while (!hostDone.load())
    {
        changeSettingsAsTheEditorDoes(*processor, random);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    host.join();
    audioDone = true;
    audio.join();
    processor.reset();
}
