// The engine's threads all at once, under ThreadSanitizer: any data race or lock-order inversion it
// sees fails the run. The threads do what the plug-in's threads do, through the engine's own
// interface, with the processor's rules for who may touch what when:
//
// - the audio thread posts notes, controllers and bends and renders blocks of changing sizes into
//   all outputs, holding the host's callback lock, and skips blocks while processing is suspended;
// - the message thread changes instrument and group settings as the editor does, with the load
//   gate held, and posts its own notes (offset -1);
// - the loading thread loads instruments in turn (in memory, streamed from WAV files and streamed
//   from embedded audio, with short buffers), suspending processing and setting `suspended` as
//   the processor does, then lays saved settings over each with processing running again;
// - the streaming thread refills the streaming voices;
// - two more threads keep making, loading, playing and dropping instruments of their own.

#include "support/FileBuilders.h"
#include "support/ParallelReadsChoice.h"
#include "support/TempFolder.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "engine/Relaxed.h"
#include "files/InstrumentFile.h"
#include "plugin/RelaxedRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// ThreadSanitizer reads these before main: every run, under CTest or by hand, stops at the first
// report and applies the suppressions (their file explains each), and keeps the longest history so
// that the earlier access of a race has its stack.
extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=" VORNEL_TSAN_SUPPRESSIONS;
}

namespace
{
constexpr int outputChannels = 32;
constexpr int maxBlockFrames = 512;

// Loads the loading thread makes; VORNEL_STRESS_ROUNDS asks for more.
int stressRounds()
{
    const char* rounds = std::getenv("VORNEL_STRESS_ROUNDS");
    const int asked = rounds != nullptr ? std::atoi(rounds) : 0;
    return asked > 0 ? asked : 8;
}

// Instruments of three kinds over the same few WAV files: one plays from memory, one streams
// from the WAV files and one streams its embedded audio, both through buffers of 64 frames.
class StressInstruments
{
public:
    StressInstruments()
    {
        pack::WavAudio looped = testfiles::rampAudio(3000, 2, 16);
        looped.loops.push_back({500, 2499});
        pack::writeWav(folder.path("looped.wav"), looped);
        pack::writeWav(folder.path("short.wav"), testfiles::rampAudio(700, 1, 24));
        pack::writeWav(folder.path("long.wav"), testfiles::rampAudio(20000, 2, 16));

        paths = {write("memory.vrq", false, false), write("streamed.vrq", true, false),
                 write("embedded.vrq", true, true)};
    }

    const std::string& path(size_t index) const { return paths[index % paths.size()]; }

private:
    std::string write(const std::string& name, bool streamed, bool embedded)
    {
        pack::InstrumentDescription instrument =
            testfiles::instrumentOf({{folder.path("looped.wav"), folder.path("short.wav")},
                                     {folder.path("long.wav")},
                                     {folder.path("short.wav"), folder.path("looped.wav")}},
                                    embedded);
        instrument.record.diskStreaming = instrument.record.storedDiskStreaming = streamed ? 1 : 0;
        instrument.record.streamBufferFrames = instrument.record.storedStreamBufferFrames = 64;
        instrument.record.polyphony = instrument.record.storedPolyphony = 24;
        instrument.record.reverbLevel = 0.2f;
        instrument.groups[1].record.activation = activationController;
        instrument.groups[1].record.activationController = 1;
        instrument.groups[1].record.activationValueLow = 64;
        instrument.groups[1].record.activationValueHigh = 127;
        instrument.groups[2].record.releaseTrigger = 1;
        instrument.groups[2].record.selection = selectionRoundRobin;
        const std::string path = folder.path(name);
        std::string error;
        EXPECT_TRUE(pack::writeInstrument(instrument, path, error)) << error;
        return path;
    }

    TempFolder folder;
    std::vector<std::string> paths;
};

// The two locks through which the processor keeps its threads apart: the host's callback lock
// (held around every block; a load takes it to suspend processing) and the load gate (held by a
// load for all of it; the editor changes settings only while it can take it).
struct ProcessorLocks
{
    std::mutex callbackLock;
    bool processingSuspended = false; // guarded by callbackLock
    std::mutex gate;

    void suspendProcessing(bool suspend)
    {
        const std::lock_guard<std::mutex> guard(callbackLock);
        processingSuspended = suspend;
    }
};

class Renderer
{
public:
    Renderer()
    {
        for (size_t c = 0; c < outputChannels; ++c)
            channels[c] = audio.data() + c * maxBlockFrames;
    }

    void render(MInstrument& instrument, int frames)
    {
        instrument.renderBlock(channels.data(), outputChannels, frames);
    }

private:
    std::vector<float> audio = std::vector<float>(outputChannels * maxBlockFrames);
    std::array<float*, outputChannels> channels{};
};

void audioThread(MInstrument& instrument, ProcessorLocks& locks, const std::atomic<bool>& done)
{
    std::minstd_rand random(1);
    Renderer renderer;
    for (int block = 0; !done.load(); ++block)
    {
        const std::lock_guard<std::mutex> guard(locks.callbackLock);
        if (locks.processingSuspended)
            continue;
        const int frames = 1 + static_cast<int>(random() % maxBlockFrames);
        const int key = 36 + static_cast<int>(random() % 48);
        instrument.offlineRendering.store(block % 7 == 0);
        instrument.postMidiEvent(0x90, static_cast<int>(random() % 2), key, 1 + key, 0);
        instrument.postMidiEvent(0xB0, 0, 1, static_cast<int>(random() % 128), frames / 2);
        instrument.postMidiEvent(0xE0, 0, 0, static_cast<int>(random() % 128), frames / 3);
        instrument.postMidiEvent(0x80, 0, key - 12, 0, frames - 1);
        if (block % 16 == 0)
            instrument.postMidiEvent(0xB0, 0, 64, block % 32 == 0 ? 127 : 0, 0);
        renderer.render(instrument, frames);
    }
}

void messageThread(MInstrument& instrument, ProcessorLocks& locks, const std::atomic<bool>& done)
{
    std::minstd_rand random(2);
    while (!done.load())
    {
        const std::unique_lock<std::mutex> held(locks.gate, std::try_to_lock);
        if (!held.owns_lock())
        {
            std::this_thread::yield();
            continue;
        }
        relaxedStore(instrument.record.volume, -static_cast<float>(random() % 20));
        relaxedStore(instrument.record.pan, static_cast<float>(random() % 3) - 1.0f);
        relaxedStore(instrument.record.lfoDepth, static_cast<float>(random() % 10) / 10.0f);
        relaxedStore(instrument.record.glideTime, static_cast<float>(random() % 50));
        relaxedStore(instrument.record.voiceMode, static_cast<int32_t>(random() % 3));
        instrument.applySettings();
        for (auto& group : instrument.groups)
        {
            relaxedStore(group->record.volume, -static_cast<float>(random() % 12));
            relaxedStore(group->record.releaseOffset, static_cast<float>(random() % 200));
            for (auto& sample : group->samples)
                sample->updateDerived();
        }
        if (!instrument.groups.empty())
        {
            MGroup* group = instrument.groups[random() % instrument.groups.size()].get();
            if (random() % 2 == 0)
                instrument.activateGroup(group);
            else
                instrument.deactivateGroup(group);
        }
        instrument.setPitchBendAmount(static_cast<float>(random() % 3) - 1.0f);
        const int key = 48 + static_cast<int>(random() % 24);
        instrument.postMidiEvent(0x90, 0, key, 100, -1);
        instrument.postMidiEvent(0x80, 0, key, 0, -1);
    }
}

// What a saved state lays over a freshly loaded instrument, with processing running again.
void restoreSavedSettings(MInstrument& instrument, std::minstd_rand& random)
{
    InstrumentRecord saved = relaxedCopy(instrument.record);
    saved.volume = -3.0f;
    saved.reverbLevel = static_cast<float>(random() % 5) / 10.0f;
    saved.lfoDestination = static_cast<int32_t>(random() % 4);
    relaxedAssignPlayerSettings(instrument.record, saved);
    instrument.applySettings();
    for (auto& group : instrument.groups)
    {
        GroupRecord savedGroup = relaxedCopy(group->record);
        savedGroup.pan = 0.5f;
        relaxedAssign(group->record, savedGroup);
        for (auto& sample : group->samples)
            sample->updateDerived();
    }
    for (auto& group : instrument.groups)
        instrument.deactivateGroup(group.get());
    if (!instrument.groups.empty())
    {
        instrument.activateGroup(instrument.groups.back().get());
        instrument.currentGroup = instrument.groups.back().get();
    }
}

void loadingThread(MInstrument& instrument, ProcessorLocks& locks, const StressInstruments& files, int rounds)
{
    std::minstd_rand random(3);
    for (int round = 0; round < rounds; ++round)
    {
        const std::lock_guard<std::mutex> gate(locks.gate);
        locks.suspendProcessing(true);
        instrument.setSuspended(true);
        EXPECT_TRUE(loadInstrumentFile(instrument, files.path(static_cast<size_t>(round))));
        instrument.setSuspended(false);
        locks.suspendProcessing(false);
        restoreSavedSettings(instrument, random);
    }
}

// An instrument of its own, made, loaded, played a little and dropped, again and again.
void comeAndGoThread(const StressInstruments& files, int rounds, int seed)
{
    std::minstd_rand random(static_cast<unsigned>(seed));
    Renderer renderer;
    for (int round = 0; round < rounds; ++round)
    {
        MInstrument instrument;
        instrument.setSuspended(true);
        loadInstrumentFile(instrument, files.path(random()));
        instrument.setSuspended(false);
        instrument.postMidiEvent(0x90, 0, 60, 100, 0);
        renderer.render(instrument, 256);
        renderer.render(instrument, 64);
    }
}
} // namespace

TEST(ThreadStress, AudioMessageLoadingAndStreamingThreadsAtOnce)
{
    // Loads read on a helper thread as well, on any machine.
    const ParallelReadsChoice twoReaders(MParallelReads::Helper::always);
    const StressInstruments files;
    const int rounds = stressRounds();
    MInstrument instrument;
    ProcessorLocks locks;
    std::atomic<bool> done{false};

    std::thread audio(audioThread, std::ref(instrument), std::ref(locks), std::cref(done));
    std::thread message(messageThread, std::ref(instrument), std::ref(locks), std::cref(done));
    std::thread others[] = {std::thread(comeAndGoThread, std::cref(files), rounds, 4),
                            std::thread(comeAndGoThread, std::cref(files), rounds, 5)};
    loadingThread(instrument, locks, files, rounds);
    for (auto& thread : others)
        thread.join();
    done = true;
    audio.join();
    message.join();
}

TEST(ThreadStress, InstrumentsMadeAndDroppedOnTwoThreadsStartAndStopStreaming)
{
    // With no instrument living throughout, the streaming thread starts and stops again and again.
    const StressInstruments files;
    const int rounds = stressRounds();
    std::thread first(comeAndGoThread, std::cref(files), rounds, 6);
    std::thread second(comeAndGoThread, std::cref(files), rounds, 7);
    first.join();
    second.join();
}
