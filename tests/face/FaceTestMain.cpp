/*
 * Runs every test after registering JuceTestEnvironment, which gtest owns and sets up before the
 * first test.
 */
#include "plugin/JuceTestEnvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceTestEnvironment);
    return RUN_ALL_TESTS();
}
