#include "JuceTestEnvironment.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    // A processor makes its look-and-feel the desktop's default, which opens JUCE's desktop. These
    // tests need no display; without DISPLAY, JUCE would try display 0, where another program's
    // short-lived X server may be running. A name no server answers to keeps JUCE without one.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        setenv("DISPLAY", ":none", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceTestEnvironment);
    return RUN_ALL_TESTS();
}
