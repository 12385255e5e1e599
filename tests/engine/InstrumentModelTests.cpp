#include "engine/MGroup.h"
#include "engine/MInstrument.h"

#include <gtest/gtest.h>

TEST(InstrumentModel, NewInstrumentHasOneActiveCurrentDefaultGroup)
{
    MInstrument instrument;
    ASSERT_EQ(instrument.groups.size(), 1u);
    EXPECT_EQ(instrument.groups[0]->name, "Default Group");
    EXPECT_EQ(instrument.currentGroup, instrument.groups[0].get());
    ASSERT_EQ(instrument.activeGroups.size(), 1u);
    EXPECT_EQ(instrument.activeGroups[0], instrument.groups[0].get());
}
