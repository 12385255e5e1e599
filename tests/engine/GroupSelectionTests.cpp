/*
 * Checks how a group chooses among the samples mapped to one key and velocity cell. Stacking hands
 * out every sample in the cell in order, then null, and restarts. Round robin advances from
 * lastPick. Random robin never repeats the previous pick. Every mode leaves lastPick indexing the
 * sample it returned. The fixture gives one group three silent ten-frame samples that share every
 * cell. Edits to a sample's range are followed by rebuildLookup before picking, while edits to the
 * group's own window take effect without it.
 */
#include "support/MemorySample.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A group of three samples sharing every key and velocity; the window tests use key 10-20,
// velocity 50-60 for the group.
class GroupSelection : public ::testing::Test
{
protected:
    // instrument must stay declared before group, because members are initialised in declaration
    // order and group binds to a group the instrument owns.
    GroupSelection() : group(*instrument.addGroup("selection"))
    {
        MemorySound sound;
        sound.frames.assign(10, 0.0f);
        for (int i = 0; i < 3; ++i)
        {
            auto sample = makeMemorySample(instrument, sound);
            // The raw pointer is taken before ownership moves into the group, so the tests can
            // compare picks against insertion order.
            samples.push_back(sample.get());
            group.addSample(std::move(sample));
        }
    }

    // Only the group's record changes, not the samples', so key 15 at velocity 55 lies inside the
    // window and key 21 lies outside it.
    void narrowWindow()
    {
        group.record.keyLow = 10;
        group.record.keyHigh = 20;
        group.record.velocityLow = 50;
        group.record.velocityHigh = 60;
    }

    MInstrument instrument;
    MGroup& group;
    std::vector<MSample*> samples;
};
} // namespace

TEST_F(GroupSelection, StackReturnsTheWholeCellInOrderThenNone)
{
    // The second round proves that returning null also reset stackIndex to 0, so the stack starts
    // again at samples[0].
    for (int round = 0; round < 2; ++round)
    {
        for (MSample* expected : samples)
            EXPECT_EQ(group.nextStackSample(60, 100), expected);
        EXPECT_EQ(group.nextStackSample(60, 100), nullptr);
        EXPECT_EQ(group.stackIndex, 0);
    }
}

TEST_F(GroupSelection, StackOutsideTheGroupWindowReturnsNoneAndRestarts)
{
    narrowWindow();
    EXPECT_EQ(group.nextStackSample(15, 55), samples[0]);
    // Leaving the window returns null and restarts the stack, so the next call inside it gets
    // samples[0] rather than samples[1].
    EXPECT_EQ(group.nextStackSample(21, 55), nullptr);
    EXPECT_EQ(group.nextStackSample(15, 55), samples[0]);
}

TEST_F(GroupSelection, RoundRobinGoesOneTwoZero)
{
    // lastPick starts at 0 and the group advances before picking, so the first pick is samples[1]
    // and the third wraps to samples[0].
    group.record.selection = selectionRoundRobin;
    std::vector<MSample*> picked;
    for (int i = 0; i < 6; ++i)
        picked.push_back(group.pickSample(60, 100));
    EXPECT_EQ(picked, (std::vector<MSample*>{samples[1], samples[2], samples[0], samples[1], samples[2],
                                             samples[0]}));
}

TEST_F(GroupSelection, RandomRobinNeverRepeatsASampleInARow)
{
    group.record.selection = selectionRandomRobin;
    MSample* previous = group.pickSample(60, 100);
    std::set<MSample*> seen{previous};
    for (int i = 0; i < 300; ++i)
    {
        MSample* next = group.pickSample(60, 100);
        ASSERT_NE(next, previous);
        seen.insert(next);
        previous = next;
    }
    // With 300 picks, all three samples must have been reached, not just two of them alternating.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GroupSelection, RandomRobinOverOneSampleAlwaysPlaysIt)
{
    group.record.selection = selectionRandomRobin;
    // Key 60 now maps only samples[0], so random robin has to repeat it rather than refuse for
    // lack of another candidate.
    samples[1]->record.keyHigh = 59;
    samples[2]->record.keyHigh = 59;
    group.rebuildLookup();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(group.pickSample(60, 100), samples[0]);
}

class GroupPickRange : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(GroupPickRange, PicksOnlyCandidatesAndRespectsTheWindow)
{
    MInstrument instrument;
    MGroup& group = *instrument.addGroup("g");
    group.record.selection = GetParam();
    MemorySound sound;
    sound.frames.assign(10, 0.0f);
    for (int i = 0; i < 4; ++i)
        group.addSample(makeMemorySample(instrument, sound));
    for (int i = 0; i < 200; ++i)
    {
        const MSample* picked = group.pickSample(60, 100);
        ASSERT_NE(picked, nullptr);
        ASSERT_GE(group.lastPick, 0);
        ASSERT_LT(group.lastPick, 4);
        ASSERT_EQ(picked, group.samples[static_cast<size_t>(group.lastPick)].get());
    }
    // A window ending at velocity 99 excludes velocity 100, and velocity 128 and key -1 fall
    // outside any cell.
    group.record.velocityHigh = 99;
    EXPECT_EQ(group.pickSample(60, 100), nullptr);
    EXPECT_EQ(group.pickSample(60, 128), nullptr);
    EXPECT_EQ(group.pickSample(-1, 10), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, GroupPickRange,
                         ::testing::Values(selectionRoundRobin, selectionRandomRobin, selectionTotalRandom,
                                           17)); // unknown: total random

TEST_F(GroupSelection, EmptyCellGivesNone)
{
    group.record.selection = selectionRoundRobin;
    // A velocityLow of 101 lies above the velocity 100 used below, which empties the cell for both
    // picking and stacking.
    for (MSample* sample : samples)
        sample->record.velocityLow = 101;
    group.rebuildLookup();
    EXPECT_EQ(group.pickSample(60, 100), nullptr);
    EXPECT_EQ(group.nextStackSample(60, 100), nullptr);
}
