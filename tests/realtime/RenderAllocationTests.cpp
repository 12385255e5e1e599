// The audio thread must never allocate, free or wait on a mutex. This binary replaces the global
// operator new and delete and the pthread mutex lock with versions that count what the rendering
// thread does while a flag is set, then plays a busy instrument through them.

#include "support/MemorySample.h"
#include "support/RealtimeCounters.h"
#include "support/TempFolder.h"

#include "engine/MClock.h"
#include "engine/MDSVoice.h"
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "engine/MStreamingThread.h"
#include "engine/MVoice.h"
#include "engine/Relaxed.h"
#include "files/SampleSound.h"
#include "tools/pack/WavWriter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>
#include <vector>

using namespace realtimecounters;

namespace
{
class CountingDelegate final : public VRQDelegate
{
public:
    void activeGroupsChanged() override { ++groupChanges; }
    void settingsChanged() override { ++settingChanges; }
    std::atomic<int> groupChanges{0};
    std::atomic<int> settingChanges{0};
};

// Moved by the rendering thread, read by the editor thread too.
class SharedClock final : public MClock
{
public:
    double nowMs() const override { return ms.load(); }
    std::atomic<double> ms{1000.0};
};

// A small deterministic generator for the event stream.
class Lcg
{
public:
    int next(int below)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(below));
    }

private:
    uint32_t state = 12345u;
};

MemorySound stereoLoop(float frequency)
{
    MemorySound sound;
    sound.channels = 2;
    sound.sixteenBit = true;
    for (int i = 0; i < 4000; ++i)
    {
        const auto value = static_cast<float>(0.3 * std::sin(i * frequency * 0.001));
        sound.frames.push_back(value);
        sound.frames.push_back(-value);
    }
    sound.loopMode = loopModeLoop;
    sound.loopStart = 500;
    sound.loopEnd = 3500;
    return sound;
}

// Every kind of group the dispatcher handles, more notes than voices, and a sample rate that
// makes the samples play between frames.
class BusyInstrument
{
public:
    BusyInstrument()
    {
        instrument.setClock(clock);
        instrument.record.diskStreaming = 0;
        instrument.record.polyphony = 16;
        instrument.buildVoices();
        instrument.delegate = &delegate;
        instrument.setSampleRate(48000.0f);

        MGroup& roundRobin = *instrument.groups[0];
        roundRobin.record.selection = selectionRoundRobin;
        for (float f : {1.0f, 2.0f, 3.0f})
            addMemorySample(roundRobin, stereoLoop(f)).record.release = 30.0f;
        roundRobin.samples[1]->record.chokeGroup = 3;

        MGroup& stack = *instrument.addGroup("stack");
        stack.record.selection = selectionStack;
        stack.record.output = 1;
        addMemorySample(stack, stereoLoop(5.0f));
        addMemorySample(stack, stereoLoop(7.0f)).record.loopMode = loopModeOneShot;

        MGroup& keySwitch = *instrument.addGroup("key switch");
        keySwitch.record.activation = activationNote;
        keySwitch.record.activationNote = 24;
        keySwitch.record.selection = selectionRandomRobin;
        addMemorySample(keySwitch, stereoLoop(11.0f));

        MGroup& modWheel = *instrument.addGroup("mod wheel");
        modWheel.record.activation = activationController;
        modWheel.record.activationValueLow = 64;
        modWheel.record.activationValueHigh = 127;
        modWheel.record.output = 5;
        addMemorySample(modWheel, stereoLoop(13.0f));

        MGroup& release = *instrument.addGroup("release");
        release.record.releaseTrigger = 1;
        release.record.releaseTriggerFade = 500.0f;
        release.record.selection = selectionTotalRandom;
        addMemorySample(release, stereoLoop(17.0f));

        MGroup& channel = *instrument.addGroup("channel 2");
        channel.record.activation = activationChannel;
        channel.record.activationChannel = 2;
        addMemorySample(channel, stereoLoop(19.0f));

        MGroup& program = *instrument.addGroup("program 3");
        program.record.activation = activationProgram;
        program.record.activationProgram = 3;
        program.record.output = 15;
        addMemorySample(program, stereoLoop(23.0f));

        instrument.activateGroup(instrument.groups[0].get());
        instrument.activateGroup(&stack);
        instrument.activateGroup(&release);
        instrument.record.glideTime = 20.0f;
        instrument.record.reverbLevel = 0.5f;
        instrument.applySettings();

        for (auto& channelBuffer : buffers)
            channelBuffer.assign(blockSize, 0.0f);
        for (size_t c = 0; c < buffers.size(); ++c)
            pointers[c] = buffers[c].data();
    }

    // What the processor does for one block: post the host's MIDI, then render.
    void hostBlock(int block)
    {
        for (int n = 0; n < 6; ++n)
        {
            const int offset = random.next(blockSize + 40) - 20;
            const int key = random.next(2) == 0 ? 24 + random.next(72) : random.next(128);
            instrument.postMidiEvent(0x90, random.next(4), key, 1 + random.next(127), offset);
            instrument.postMidiEvent(0x80, random.next(4), random.next(128), 0, offset + random.next(64));
        }
        static constexpr int controllers[] = {1, 5, 6, 7, 8, 10, 11, 64, 91, 100};
        for (int n = 0; n < 4; ++n)
            instrument.postMidiEvent(0xb0, 0, controllers[random.next(10)], random.next(128),
                                     random.next(blockSize));
        instrument.postMidiEvent(0xe0, 0, random.next(128), random.next(128), random.next(blockSize));
        instrument.postMidiEvent(0xa0, 0, random.next(128), random.next(128), random.next(blockSize));
        if (block % 7 == 0)
            instrument.postMidiEvent(0xc0, 0, random.next(5), 0, 0);
        if (block % 13 == 0)
            instrument.postMidiEvent(0xb0, 0, 123, 0, random.next(blockSize));
        if (block % 29 == 0)
            instrument.postMidiEvent(0xb0, 0, 121, 0, 0);
        instrument.postMidiEvent(0x90, 0, 60, 100, -1);  // as the editor's keyboard does
        instrument.postMidiEvent(0x95, 200, 300, -4, 0); // dropped

        instrument.renderBlock(pointers.data(), static_cast<int32_t>(pointers.size()), blockSize);
        for (const auto& channelBuffer : buffers)
            for (float value : channelBuffer)
                peak = std::max(peak, std::abs(value));
        int playingNow = 0;
        for (const auto& voice : instrument.voices)
        {
            playingNow += voice->isPlaying() ? 1 : 0;
            stealing += voice->stealing ? 1 : 0;
        }
        mostPlaying = std::max(mostPlaying, playingNow);
        clock.ms = clock.ms + blockSize * 1000.0 / 48000.0;
    }

    static constexpr int blockSize = 256;

    SharedClock clock;
    CountingDelegate delegate;
    MInstrument instrument;
    std::array<std::vector<float>, 32> buffers;
    std::array<float*, 32> pointers{};
    Lcg random;
    float peak = 0.0f;
    int mostPlaying = 0;
    long stealing = 0;
};

// Changes settings and groups from another thread while the audio thread renders, as the editor
// does; its own work is not counted.
void editorThread(MInstrument& instrument, std::atomic<bool>& running)
{
    int turn = 0;
    while (running.load())
    {
        MGroup* group = instrument.groups[static_cast<size_t>(turn % 3) + 4].get();
        if (turn % 2 == 0)
            instrument.activateGroup(group);
        else
            instrument.deactivateGroup(group);
        relaxedStore(instrument.record.voiceMode, (turn / 5) % 3);
        relaxedStore(instrument.record.lfoDestination, (turn / 3) % 4);
        relaxedStore(instrument.record.interpolation, turn % 3);
        relaxedStore(instrument.record.lfoShape, turn % 5);
        instrument.setPitchBendAmount(static_cast<float>(turn % 7) / 7.0f - 0.5f);
        instrument.applySettings();
        instrument.postMidiEvent(0x90, 0, 36 + turn % 24, 90, -1);
        instrument.postMidiEvent(0x80, 0, 36 + (turn + 12) % 24, 0, -1);
        ++turn;
        std::this_thread::yield();
    }
}
} // namespace

TEST(RenderRealtime, BusyRenderingAllocatesFreesAndLocksNothing)
{
    BusyInstrument busy;
    std::atomic<bool> running{true};
    std::thread editor(editorThread, std::ref(busy.instrument), std::ref(running));

    // The first blocks warm up anything lazily initialised outside the engine (clocks, tables).
    busy.hostBlock(0);
    allocations = releases = mutexLocks = systemCalls = 0;

    counting = true;
    for (int block = 1; block < 600; ++block)
        busy.hostBlock(block);
    counting = false;

    running = false;
    editor.join();

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(mutexLocks.load(), 0);
    EXPECT_EQ(systemCalls.load(), 0);

    // The scenario really was busy: all voices sounded, some were stolen, groups switched and
    // settings were applied.
    EXPECT_GT(busy.peak, 0.0f);
    EXPECT_EQ(busy.mostPlaying, 16);
    EXPECT_GT(busy.stealing, 0);
    EXPECT_GT(busy.delegate.groupChanges.load(), 10);
    EXPECT_GT(busy.delegate.settingChanges.load(), 10);
}

namespace
{
// Voices that stream their samples from WAV files through the process's streaming thread, with
// buffers short enough that every voice moves through many of them and keeps asking for refills.
class StreamingInstrument
{
public:
    explicit StreamingInstrument(const TempFolder& folder)
    {
        instrument.setClock(clock);
        instrument.record.diskStreaming = 1;
        instrument.record.sixteenBit = 1;
        instrument.record.streamBufferFrames = 512;
        instrument.record.polyphony = 12;
        instrument.buildVoices();

        MGroup& group = *instrument.groups[0];
        group.record.selection = selectionRoundRobin;
        for (int n = 0; n < 3; ++n)
        {
            pack::WavAudio audio;
            audio.channels = 2;
            for (int i = 0; i < 20000; ++i)
            {
                const int32_t value = pack::pcmValue(0.3 * std::sin(i * (n + 1) * 0.01), 16);
                audio.samples.push_back(value);
                audio.samples.push_back(-value);
            }
            audio.loops.push_back({3000, 17999});
            const std::string path = folder.path("sound" + std::to_string(n) + ".wav");
            pack::writeWav(path, audio);
            auto sample = sampleFromWave(instrument, path);
            sample->record.keyLow = 0;
            sample->record.keyHigh = 127;
            sample->record.velocityLow = 0;
            sample->record.velocityHigh = 127;
            sample->record.rootKey = 60;
            sample->record.release = 20.0f;
            sample->normalisePositions();
            group.addSample(std::move(sample));
        }
        instrument.record.reverbLevel = 0.3f;
        instrument.applySettings();

        for (auto& channelBuffer : buffers)
            channelBuffer.assign(blockSize, 0.0f);
        for (size_t c = 0; c < buffers.size(); ++c)
            pointers[c] = buffers[c].data();
    }

    // Samples go only while the instrument is suspended, when no refill can be reading them.
    ~StreamingInstrument() { instrument.setSuspended(true); }

    void hostBlock(int block)
    {
        for (int n = 0; n < 3; ++n)
        {
            instrument.postMidiEvent(0x90, 0, 36 + random.next(48), 1 + random.next(127),
                                     random.next(blockSize));
            instrument.postMidiEvent(0x80, 0, 36 + random.next(48), 0, random.next(blockSize));
        }
        if (block % 11 == 0)
            instrument.postMidiEvent(0xe0, 0, random.next(128), random.next(128), random.next(blockSize));
        instrument.renderBlock(pointers.data(), static_cast<int32_t>(pointers.size()), blockSize);
        for (const auto& voice : instrument.voices)
            if (voice->isPlaying() && static_cast<const MDSVoice&>(*voice).currentBuffer != -1)
                ++voicesPastTheirHead;
        clock.ms = clock.ms + blockSize * 1000.0 / 44100.0;
    }

    // Until the streaming thread has done every refill the sounding voices asked for, so that the next
    // block's requests find it waiting for work, as they do in real time when it keeps up.
    void waitUntilRefilled() const
    {
        for (const auto& voice : instrument.voices)
            while (voice->isPlaying() && static_cast<const MDSVoice&>(*voice).pendingReads.load() > 0)
                std::this_thread::yield();
    }

    static constexpr int blockSize = 128;

    SharedClock clock;
    MInstrument instrument;
    std::array<std::vector<float>, 2> buffers;
    std::array<float*, 2> pointers{};
    Lcg random;
    long voicesPastTheirHead = 0;
};
} // namespace

// The same for voices that stream from disk while the streaming thread reads for them: requests
// for refills, entering buffers and (in real time) underruns cost the audio thread nothing, not
// even a call into the kernel to wake the streaming thread.
TEST(RenderRealtime, StreamingVoicesAllocateFreeLockAndCallTheSystemForNothingWhileTheThreadReads)
{
    TempFolder folder;
    StreamingInstrument streaming(folder);
    streaming.hostBlock(0);
    allocations = releases = mutexLocks = systemCalls = 0;
    const uint64_t sleepsBefore = streaming::sleepCount();

    for (int block = 1; block < 1500; ++block)
    {
        counting = true;
        streaming.hostBlock(block);
        counting = false;
        if (block % 10 == 0)
            streaming.waitUntilRefilled();
    }

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
    EXPECT_EQ(mutexLocks.load(), 0);
    // Only a streaming thread asleep after a time without work is woken through the kernel; kept
    // busy by these voices, it never sleeps so.
    EXPECT_LE(systemCalls.load(), static_cast<long>(streaming::sleepCount() - sleepsBefore));

    // The voices really streamed: they played past their heads, and the thread read for them.
    EXPECT_GT(streaming.voicesPastTheirHead, 1000);
    EXPECT_GT(streaming.instrument.streamBytesRead.load(), 100000u);
}

TEST(RenderRealtime, CountersSeeAllocationsLocksAndSystemCalls)
{
    // The tests above prove nothing if the replacements are not the ones in use.
    std::mutex mutex;
    std::counting_semaphore<4> semaphore{0};
    allocations = releases = mutexLocks = systemCalls = 0;
    counting = true;
    void* p = ::operator new(16);
    ::operator delete(p);
    mutex.lock();
    semaphore.release(); // from 0: wakes whoever may wait, through the kernel
    counting = false;
    mutex.unlock();
    EXPECT_EQ(allocations.load(), 1);
    EXPECT_EQ(releases.load(), 1);
    EXPECT_EQ(mutexLocks.load(), 1);
    EXPECT_EQ(systemCalls.load(), 1);
}
