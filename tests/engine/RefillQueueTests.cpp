/*
 * Tests MRefillQueue, a bounded ring of voice pointers. The first test checks that voices come out
 * in push order through several wraps of the ring, that a full ring refuses a push without losing
 * what it holds, and that clear empties it. The second test has four producer threads pushing
 * while one consumer pops, and checks that nothing is lost or taken twice and that each producer's
 * voices keep their order. The voices come from a streaming instrument whose polyphony equals the
 * ring's capacity, so all of them fit in the ring at once.
 */
#include "engine/MDSVoice.h"
#include "engine/MInstrument.h"
#include "engine/MRefillQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace
{
// As many streaming voices as an instrument can have; the queue holds pointers to them and never
// touches them.
struct ManyVoices
{
    ManyVoices()
    {
        instrument.record.diskStreaming = 1;
        instrument.record.streamBufferFrames = 4;
        // Polyphony equal to the capacity means that pushing every voice exactly fills the ring,
        // which the refused push at the end of the first test relies on.
        instrument.record.polyphony = static_cast<int32_t>(MRefillQueue::capacity);
        instrument.buildVoices();
        // The static cast relies on diskStreaming = 1 having made every built voice an MDSVoice.
        for (auto& voice : instrument.voices)
            voices.push_back(static_cast<MDSVoice*>(voice.get()));
    }

    MInstrument instrument;
    std::vector<MDSVoice*> voices;
};
} // namespace

TEST(RefillQueue, VoicesComeOutInTheOrderTheyAskedRoundAndRoundTheRing)
{
    ManyVoices many;
    MRefillQueue queue;
    EXPECT_EQ(queue.pop(), nullptr);

    // Three times round the ring, half of it at a time, so that both ends wrap.
    const size_t half = MRefillQueue::capacity / 2;
    size_t next = 0;
    // Six rounds of half the capacity push and pop three full capacities, so both ends pass the
    // ring's end three times. With a capacity of 8, for example, next runs 0, 4, 8, and in round 2
    // the modulo picks voices 0 to 3 again.
    for (int round = 0; round < 6; ++round)
    {
        for (size_t i = 0; i < half; ++i)
            ASSERT_TRUE(queue.push(many.voices[(next + i) % many.voices.size()]));
        for (size_t i = 0; i < half; ++i)
            ASSERT_EQ(queue.pop(), many.voices[(next + i) % many.voices.size()]) << "round " << round;
        EXPECT_EQ(queue.pop(), nullptr);
        next += half;
    }

    for (MDSVoice* voice : many.voices)
        ASSERT_TRUE(queue.push(voice));
    EXPECT_FALSE(queue.push(many.voices[0])) << "a full ring refuses, and keeps what it holds";
    // The first voice pushed is still at the front, so the refused push neither overwrote nor
    // displaced it.
    EXPECT_EQ(queue.pop(), many.voices[0]);
    queue.clear();
    EXPECT_EQ(queue.pop(), nullptr);
}

TEST(RefillQueue, AsksFromSeveralThreadsAreAllTakenOnceWhileTheConsumerTakesThem)
{
    ManyVoices many;
    MRefillQueue queue;
    constexpr size_t producers = 4;
    // Each producer owns the contiguous slice of voices from p x share up to (p + 1) x share.
    const size_t share = many.voices.size() / producers;

    // Only the consumer thread touches taken until it is joined, so the vector needs no lock.
    std::vector<MDSVoice*> taken;
    taken.reserve(many.voices.size());
    std::atomic<bool> producing{true};
    std::thread consumer(
        [&]
        {
            for (;;)
            {
                // The flag is read before draining, so a pass that starts with producing already
                // false runs after every producer has joined, and that pass empties whatever is
                // left.
                const bool last = !producing.load();
                while (MDSVoice* voice = queue.pop())
                    taken.push_back(voice);
                if (last)
                    return;
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> askers;
    std::atomic<size_t> refused{0};
    for (size_t p = 0; p < producers; ++p)
        askers.emplace_back(
            [&, p]
            {
                for (size_t i = p * share; i < (p + 1) * share; ++i)
                    if (!queue.push(many.voices[i]))
                        ++refused;
            });
    for (auto& asker : askers)
        asker.join();
    producing = false;
    consumer.join();

    // Pushes race with pops here, but no push should be refused because the whole set of voices
    // fits in the ring.
    EXPECT_EQ(refused.load(), 0u);
    ASSERT_EQ(taken.size(), many.voices.size());
    std::map<MDSVoice*, size_t> askedAt;
    for (size_t i = 0; i < many.voices.size(); ++i)
        askedAt[many.voices[i]] = i;
    // Every voice once, and each producer's voices in the order that producer asked.
    std::vector<size_t> expected;
    for (size_t p = 0; p < producers; ++p)
        expected.push_back(p * share);
    std::set<MDSVoice*> seen;
    for (MDSVoice* voice : taken)
    {
        ASSERT_TRUE(seen.insert(voice).second) << "a voice taken twice";
        const size_t index = askedAt.at(voice);
        // Dividing by share recovers the producer: with a share of 5, voice 12 belongs to producer
        // 2. expected holds the next index that producer must show, so any reordering within one
        // producer fails.
        const size_t producer = index / share;
        EXPECT_EQ(index, expected[producer]) << "producer " << producer << " out of order";
        expected[producer] = index + 1;
    }
}
