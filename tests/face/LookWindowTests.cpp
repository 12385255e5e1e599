// The look-and-feel where it needs a real window: keyboard focus.

#include "WindowTests.h"

#include "face/CLookAndFeel.h"

TEST(LookOnScreen, FocusedComboBoxHasATwoPixelOutline)
{
    ASSERT_TRUE(windowTestsHaveDisplay()) << noDisplayMessage;

    CLookAndFeel look;
    juce::Component window;
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::black);
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::red);
    box.setBounds(0, 0, 120, 24);
    window.addAndMakeVisible(box);
    window.setBounds(40, 40, 120, 24);
    window.addToDesktop(0);
    window.setVisible(true);
    const auto pixelInsideTheEdge = [&]
    { return box.createComponentSnapshot(box.getLocalBounds()).getPixelAt(1, 20); };

    EXPECT_EQ(pixelInsideTheEdge(), juce::Colours::black) << "a 1-pixel outline without the focus";
    box.grabKeyboardFocus();
    EXPECT_TRUE(box.hasKeyboardFocus(false)) << "the X server gave the window no keyboard focus";
    EXPECT_EQ(pixelInsideTheEdge(), juce::Colours::red);
    box.setEnabled(false);
    EXPECT_EQ(pixelInsideTheEdge(), juce::Colours::black) << "a disabled box keeps the thin outline";

    window.removeFromDesktop();
    box.setLookAndFeel(nullptr);
}
