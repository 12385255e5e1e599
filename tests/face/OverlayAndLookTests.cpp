// The busy overlay with its spinner, and the plug-in's look-and-feel.

#include "face/CLoadingComponent.h"
#include "face/CLookAndFeel.h"

#include <gtest/gtest.h>

TEST(CLoadingComponent, LaysOutSpinnerHintAndProgressBar)
{
    struct Case
    {
        int w;
        int h;
        juce::Rectangle<int> spinner;
        juce::Rectangle<int> hint;
        juce::Rectangle<int> bar;
    };
    const Case cases[] = {
        {600, 250, {275, 62, 50, 50}, {0, 122, 600, 50}, {50, 182, 500, 25}},
        {593, 242, {271, 58, 50, 50}, {0, 118, 593, 50}, {50, 178, 493, 25}},
    };
    for (const Case& c : cases)
    {
        CLoadingComponent overlay;
        overlay.setSize(c.w, c.h);
        EXPECT_EQ(overlay.getSpinner().getBounds(), c.spinner);
        EXPECT_EQ(overlay.getHintLabel().getBounds(), c.hint);
        EXPECT_EQ(overlay.getProgressBar().getBounds(), c.bar);
    }
    CLoadingComponent overlay;
    EXPECT_DOUBLE_EQ(overlay.progress, -1.0);
    EXPECT_EQ(overlay.getHintLabel().getText(), "Please wait...");
    EXPECT_EQ(overlay.getHintLabel().getName(), "Hint");
    EXPECT_EQ(overlay.getHintLabel().getJustificationType().getFlags(), 36);
    overlay.setSize(100, 100);
    EXPECT_EQ(overlay.createComponentSnapshot({0, 0, 1, 1}).getPixelAt(0, 0), juce::Colour(0xffd3d3d3));
}

TEST(CSpinner, PetalGeometryOfA50By50Spinner)
{
    CSpinner spinner;
    spinner.setSize(50, 50);
    spinner.createComponentSnapshot(spinner.getLocalBounds()); // geometry is computed by paint
    EXPECT_NEAR(spinner.getPetalWidth(), 4.545f, 0.001f);
    EXPECT_NEAR(spinner.getPetalLength(), 13.158f, 0.001f);
    EXPECT_NEAR(spinner.getPetalX(), 22.727f, 0.001f);
    EXPECT_NEAR(spinner.getPetalY(), 36.842f, 0.001f);
    EXPECT_NEAR(spinner.getPivot().x, 25.0f, 0.001f);
    EXPECT_NEAR(spinner.getPivot().y, 24.880f, 0.001f);
    ASSERT_EQ(spinner.getPetalAngles().size(), 13u);
    EXPECT_NEAR(spinner.getPetalAngles().back(), 0.9996f, 0.0001f);
}

TEST(CSpinner, LightsPetalsOneToTwelveInTurnAndKeepsRunningWhileHidden)
{
    CLoadingComponent overlay;
    overlay.setSize(600, 250);
    CSpinner& spinner = overlay.getSpinner();
    EXPECT_TRUE(spinner.isTimerRunning()) << "started when the overlay shows it";
    EXPECT_EQ(spinner.getTimerInterval(), 75);

    std::vector<int> lit;
    for (int tick = 0; tick < 14; ++tick)
    {
        spinner.timerCallback();
        lit.push_back(spinner.getCurrentPetal());
    }
    EXPECT_EQ(lit, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}));
    EXPECT_EQ(spinner.getNumChildComponents(), 0) << "each lit petal is deleted at once";

    overlay.setVisible(false);
    EXPECT_TRUE(spinner.isTimerRunning());
    spinner.timerCallback();
    EXPECT_EQ(spinner.getCurrentPetal(), 3);
}

namespace
{
// A combo box 120 x 24 drawn by the look-and-feel, with a black background and a given button
// colour; returns its picture.
juce::Image drawnCombo(juce::Colour buttonColour, bool enabled = true)
{
    CLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::black);
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
    box.setColour(juce::ComboBox::buttonColourId, buttonColour);
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::white);
    box.setEnabled(enabled);
    box.setSize(120, 24);
    juce::Image picture = box.createComponentSnapshot(box.getLocalBounds());
    box.setLookAndFeel(nullptr);
    return picture;
}
} // namespace

TEST(CLookAndFeel, TransparentButtonColourHidesTheComboButton)
{
    // The button takes the right-hand 20 pixels; this point is inside it, above the arrows.
    const int x = 104;
    const int y = 3;
    EXPECT_NE(drawnCombo(juce::Colours::blue).getPixelAt(x, y), juce::Colours::black);
    EXPECT_EQ(drawnCombo(juce::Colours::transparentBlack).getPixelAt(x, y), juce::Colours::black);

    // The arrows stay, and a disabled box has none.
    EXPECT_EQ(drawnCombo(juce::Colours::transparentBlack).getPixelAt(110, 9), juce::Colours::white);
    EXPECT_EQ(drawnCombo(juce::Colours::transparentBlack, false).getPixelAt(110, 9), juce::Colours::black);
}

TEST(CLookAndFeel, ColoursAndMenuFont)
{
    CLookAndFeel look;
    EXPECT_EQ(look.findColour(juce::TextButton::buttonColourId), juce::Colour(0xfffffafa));
    EXPECT_EQ(look.findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(look.findColour(juce::ProgressBar::backgroundColourId), juce::Colour(0xff00ffff));
    EXPECT_EQ(look.findColour(juce::ProgressBar::foregroundColourId), juce::Colour(0xff87ceeb));
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 15.0f);
}
