#include "plugin/JuceTestEnvironment.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    // These tests build the editor without showing it and need no display. Without DISPLAY, JUCE
    // would try display 0, where another program's short-lived X server may be running: losing
    // that connection would end the tests. A name no server answers to keeps JUCE without one.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        setenv("DISPLAY", ":none", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceTestEnvironment);
    return RUN_ALL_TESTS();
}
