// The processor's audio path with an instrument that sounds: MIDI from the host's buffer reaches
// the engine at its sample positions, and the meters' peaks follow the realtime flag.

#include "support/MemorySample.h"

#include "engine/MGroup.h"
#include "engine/MVoice.h"
#include "plugin/CVRN.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
constexpr int blockSize = 128;
constexpr float level = 0.25f;

// A processor whose instrument holds one in-memory sample of constant level: every voice adds
// exactly `level` to the first output pair from its note's sample on.
struct SoundingProcessor
{
    SoundingProcessor()
    {
        MInstrument& instrument = processor.instrument;
        instrument.record.diskStreaming = 0;
        instrument.record.polyphony = 8;
        instrument.buildVoices();
        MemorySound sound;
        sound.frames.assign(44100, level);
        MSample& sample = addMemorySample(*instrument.groups[0], sound);
        sample.record.attack = 0.0f;
        sample.record.ignoreVelocity = 1;
        sample.updateDerived();
        processor.prepareToPlay(44100.0, blockSize);
    }

    std::vector<float> process(juce::MidiBuffer& midi)
    {
        juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), blockSize);
        processor.processBlock(buffer, midi);
        return {buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize};
    }

    CVRN processor;
};
} // namespace

TEST(ProcessorAudio, LongMidiEventsAreSkippedAndTheEventsAroundThemKeepTheirPositions)
{
    SoundingProcessor p;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 10);
    const juce::uint8 sysex[] = {0x7e, 0x7f, 0x09, 0x01};
    midi.addEvent(juce::MidiMessage::createSysExMessage(sysex, sizeof sysex), 20);
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 30);

    const auto out = p.process(midi);
    EXPECT_EQ(out[9], 0.0f);
    EXPECT_FLOAT_EQ(out[10], level);
    EXPECT_FLOAT_EQ(out[29], level);
    EXPECT_FLOAT_EQ(out[30], 2.0f * level);
    EXPECT_TRUE(midi.isEmpty()) << "the plug-in sends no MIDI back";
}

TEST(ProcessorAudio, PeaksRiseInRealTimeAndStayWhileRenderingOffline)
{
    SoundingProcessor p;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);

    p.processor.setNonRealtime(true);
    p.process(midi);
    for (const auto& peak : p.processor.outputPeaks)
        EXPECT_EQ(peak.load(), 0.0f);

    p.processor.setNonRealtime(false);
    midi.clear();
    p.process(midi);
    EXPECT_FLOAT_EQ(p.processor.outputPeaks[0].load(), level);
    EXPECT_FLOAT_EQ(p.processor.outputPeaks[plugin::leftPeakIndex].load(), level);
    EXPECT_EQ(p.processor.outputPeaks[2].load(), 0.0f);
}

TEST(ProcessorAudio, ResetReleasesEveryPlayingVoiceBeforeTheNextBlock)
{
    SoundingProcessor p;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    midi.addEvent(juce::MidiMessage::noteOn(1, 67, 0.8f), 0);
    p.process(midi);
    // Hosts reset on any thread; the voices are the audio thread's, which releases them.
    p.processor.reset();
    midi.clear();
    p.process(midi);
    int releasing = 0;
    for (const auto& voice : p.processor.instrument.voices)
        releasing += voice->isPlaying() && voice->isReleasing() ? 1 : 0;
    EXPECT_EQ(releasing, 2);
}

TEST(ProcessorAudio, TheEditorReadsTheActiveGroupsWithoutTheCallbackLock)
{
    // The audio thread waits on the callback lock: the message thread must not hold it while it
    // copies (and allocates).
    SoundingProcessor p;
    std::promise<void> released;
    std::promise<void> held;
    std::thread audio(
        [&]
        {
            const juce::ScopedLock guard(p.processor.getCallbackLock());
            held.set_value();
            released.get_future().wait();
        });
    held.get_future().wait();
    auto copied = std::async(std::launch::async, [&] { return p.processor.copyActiveGroups(); });
    const bool done = copied.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    released.set_value();
    audio.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(copied.get(), p.processor.instrument.activeGroups);
}
