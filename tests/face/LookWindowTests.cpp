// The look-and-feel where it needs a real window: keyboard focus, and the information box (an
// alert window sizes itself to the screen).

#include "WindowTests.h"

#include "face/CLookAndFeel.h"

TEST(LookOnScreen, FocusedComboBoxHasATwoPixelOutline)
{
    // Without a display the test fails here with the shared message and goes no further.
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
    // On the desktop the parent gets a window, which the box needs before it can take keyboard
    // focus.
    window.addToDesktop(0);
    window.setVisible(true);
    // Samples x 1, y 20 just inside the left edge: it shows the black background under a one-pixel
    // outline and red under a two-pixel one.
    const auto pixelInsideTheEdge = [&]
    { return box.createComponentSnapshot(box.getLocalBounds()).getPixelAt(1, 20); };

    EXPECT_EQ(pixelInsideTheEdge(), juce::Colours::black) << "a 1-pixel outline without the focus";
    box.grabKeyboardFocus();
    EXPECT_TRUE(box.hasKeyboardFocus(false)) << "the X server gave the window no keyboard focus";
    EXPECT_EQ(pixelInsideTheEdge(), juce::Colours::red);
    box.setEnabled(false);
    EXPECT_EQ(pixelInsideTheEdge(), juce::Colours::black) << "a disabled box keeps the thin outline";

    // Takes the window off the screen and detaches look from the box before the locals are
    // destroyed.
    window.removeFromDesktop();
    box.setLookAndFeel(nullptr);
}

namespace
{
// Asks CLookAndFeel directly for an alert window titled Vornel with one OK button and the info
// icon; the caller owns the result.
std::unique_ptr<juce::AlertWindow> informationBox(CLookAndFeel& look, const juce::String& text)
{
    return std::unique_ptr<juce::AlertWindow>(
        look.createAlertWindow("Vornel", text, "OK", {}, {}, juce::MessageBoxIconType::InfoIcon, 1, nullptr));
}
} // namespace

TEST(LookOnScreen, TheInformationBoxShowsItsWholeIconAndNoBlankLineAboveItsMessage)
{
    ASSERT_TRUE(windowTestsHaveDisplay()) << noDisplayMessage;

    CLookAndFeel look;
    // Set as the default so every part of the alert window draws with this look; it is reset at
    // the end so that later tests draw with the standard look again.
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    const juce::String text = "\nVendor: Vornel\nEngine Version: 2.40\nPlayer Version: 2.40";
    const auto box = informationBox(look, text);
    const juce::Image picture = box->createComponentSnapshot(box->getLocalBounds());
    const juce::File folder(VORNEL_FACE_SNAPSHOTS);
    // The picture is written out before any pixel check can fail, so it can always be inspected.
    folder.createDirectory();
    const juce::File file = folder.getChildFile("information-box.png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(picture, out));

    // JUCE's own icon stood partly outside the window's top left corner.
    const juce::Colour background = box->findColour(juce::AlertWindow::backgroundColourId);
    // The 11 x 11 square just inside the top-left corner must be plain background.
    for (int x = 1; x < 12; ++x)
        for (int y = 1; y < 12; ++y)
            EXPECT_EQ(picture.getPixelAt(x, y), background) << x << ", " << y;
    int iconPixels = 0;
    // More than 600 pixels unlike the background in the 70 x 60 area from (10, 10) count as a
    // whole icon.
    for (int x = 10; x < 80; ++x)
        for (int y = 10; y < 70; ++y)
            iconPixels += picture.getPixelAt(x, y) != background ? 1 : 0;
    EXPECT_GT(iconPixels, 600) << "the icon, whole, in its column";

    // The same text without its leading line break must give a box of the same height.
    EXPECT_EQ(box->getHeight(), informationBox(look, text.substring(1))->getHeight())
        << "the message's opening line break adds no blank line";
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
