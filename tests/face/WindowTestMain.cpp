// Tests that put face components on a real screen. Without a display they start a private X
// server; when none can start, every test fails: Xvfb is one of the project's dependencies, and a
// window test that skips checks nothing.

#include "WindowTests.h"
#include "XErrorHandler.h"
#include "XvfbDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
bool displayAvailable = false;

class WindowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        displayAvailable = display.ensureDisplay();
        installXErrorHandler();
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { initialiser.reset(); }

private:
    XvfbDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

bool windowTestsHaveDisplay()
{
    return displayAvailable && !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);
    return RUN_ALL_TESTS();
}
