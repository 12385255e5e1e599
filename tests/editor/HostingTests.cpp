// What the processor does to host its editor: its look-and-feel as the process's default, the
// editor it makes, and the queue that takes host notes to the editor.

#include "EditorHarness.h"

namespace
{
juce::LookAndFeel* defaultLook()
{
    return &juce::LookAndFeel::getDefaultLookAndFeel();
}

// Each test here starts from a library holding one instrument, Alpha, with one group, and a
// processor made from it. No editor is opened.
class HostingTest : public EditorTest
{
protected:
    void SetUp() override
    {
        writeInstrument("Alpha.vrq", "Alpha", 1);
        makeProcessor();
    }

    // Feeds one event at sample 0 through processBlock, as a host would. The buffer, 32 channels
    // of 16 samples, only gives the block a size.
    void playFromHost(const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer(32, 16);
        juce::MidiBuffer midi;
        midi.addEvent(message, 0);
        processor->processBlock(buffer, midi);
    }

    // Drains the processor's host-note queue into a list of note numbers, in the order drain hands
    // them over. Each call sees only what arrived since the previous drain.
    std::vector<int> queuedNotes()
    {
        std::vector<int> notes;
        processor->hostNotes.drain([&](const HostNoteQueue::Note& note) { notes.push_back(note.note); });
        return notes;
    }
};
} // namespace

// The second fixture overrides TestBody only so that it can be instantiated outside a test of its
// own. The expected order is: the newest processor's look is the default, destroying it hands the
// default back to the older one, and destroying the last one leaves some other look.
TEST_F(HostingTest, EveryProcessorsLookIsTheDefaultWhileItLivesAndTheNewestRemainingOneAfterwards)
{
    EXPECT_EQ(defaultLook(), &processor->lookAndFeel);
    struct Fixture : EditorTest
    {
        void TestBody() override {}
    } second;
    second.makeProcessor();
    EXPECT_EQ(defaultLook(), &second.processor->lookAndFeel);

    second.processor.reset();
    EXPECT_EQ(defaultLook(), &processor->lookAndFeel);
    juce::LookAndFeel* const own = &processor->lookAndFeel;
    processor.reset();
    EXPECT_NE(defaultLook(), own);
}

TEST_F(HostingTest, TheProcessorMakesItsOwnEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> made(processor->createEditorIfNeeded());
    EXPECT_NE(dynamic_cast<CVRNGUI*>(made.get()), nullptr);
    made.reset();
}

// Follows one queue through four states. With nobody listening, nothing is queued. While
// listening, note-on 61 and note-off 62 are queued and controller 7 is skipped. In a non-realtime
// block, nothing is queued. Turning listening off and on again discards note 64, which was queued
// before.
TEST_F(HostingTest, HostNotesAreQueuedOnlyWhileAnEditorListensAndTheHostPlaysInRealTime)
{
    playFromHost(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90)));
    EXPECT_TRUE(queuedNotes().empty()) << "nobody listens";

    processor->hostNotes.setListening(true);
    playFromHost(juce::MidiMessage::noteOn(2, 61, static_cast<juce::uint8>(90)));
    playFromHost(juce::MidiMessage::controllerEvent(1, 7, 100));
    playFromHost(juce::MidiMessage::noteOff(1, 62));
    EXPECT_EQ(queuedNotes(), (std::vector<int>{61, 62})) << "notes only";

    processor->setNonRealtime(true);
    playFromHost(juce::MidiMessage::noteOn(1, 63, static_cast<juce::uint8>(90)));
    processor->setNonRealtime(false);
    EXPECT_TRUE(queuedNotes().empty()) << "rendering offline";

    playFromHost(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)));
    processor->hostNotes.setListening(false);
    processor->hostNotes.setListening(true);
    EXPECT_TRUE(queuedNotes().empty()) << "a new listener starts afresh";
}

// Pushes capacity + 10 notes numbered 0, 1, 2, ... (mod 128). The accepted count may be one below
// capacity but must drop some. Drained notes must count up from 0 with no gap, so only the later
// notes are dropped.
TEST(HostNoteQueueTest, AFullQueueDropsNotesAndKeepsTheFirstOnesInOrder)
{
    HostNoteQueue queue;
    queue.setListening(true);
    int accepted = 0;
    for (int i = 0; i < HostNoteQueue::capacity + 10; ++i)
        accepted += queue.push({0x90, static_cast<uint8_t>(i % 128), 100}) ? 1 : 0;
    EXPECT_GE(accepted, HostNoteQueue::capacity - 1);
    EXPECT_LT(accepted, HostNoteQueue::capacity + 10);
    int expected = 0;
    queue.drain(
        [&](const HostNoteQueue::Note& note)
        {
            EXPECT_EQ(note.note, expected % 128);
            ++expected;
        });
    EXPECT_EQ(expected, accepted);
    EXPECT_TRUE(queue.push({0x80, 1, 0})) << "room again once emptied";
}
