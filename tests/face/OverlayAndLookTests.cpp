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
    // For 600 x 250 the spinner is at ((600 - 50) / 2, 250 / 2 - 63) = (275, 62); the full-width
    // hint lies 60 below it, and the bar lies 60 lower again, inset 50 on each side to 500 wide.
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
    // progress is -1 until a value is set.
    EXPECT_DOUBLE_EQ(overlay.progress, -1.0);
    EXPECT_EQ(overlay.getHintLabel().getText(), "Please wait...");
    EXPECT_EQ(overlay.getHintLabel().getName(), "Hint");
    EXPECT_EQ(overlay.getHintLabel().getJustificationType().getFlags(), 36);
    overlay.setSize(100, 100);
    // The overlay fills itself with the colour 0xffd3d3d3, as the corner pixel shows.
    EXPECT_EQ(overlay.createComponentSnapshot({0, 0, 1, 1}).getPixelAt(0, 0), juce::Colour(0xffd3d3d3));
}

TEST(CSpinner, PetalGeometryOfA50By50Spinner)
{
    CSpinner spinner;
    spinner.setSize(50, 50);
    spinner.createComponentSnapshot(spinner.getLocalBounds()); // geometry is computed by paint
    // The expected values come from floating-point division, so they are compared to a thousandth.
    EXPECT_NEAR(spinner.getPetalWidth(), 4.545f, 0.001f);
    EXPECT_NEAR(spinner.getPetalLength(), 13.158f, 0.001f);
    EXPECT_NEAR(spinner.getPetalX(), 22.727f, 0.001f);
    EXPECT_NEAR(spinner.getPetalY(), 36.842f, 0.001f);
    EXPECT_NEAR(spinner.getPivot().x, 25.0f, 0.001f);
    EXPECT_NEAR(spinner.getPivot().y, 24.880f, 0.001f);
    // Thirteen angles are kept, and only the last one is checked.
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
    // Calling timerCallback by hand moves the lit petal on by one each time, from 1 to 12 and then
    // back to 1.
    for (int tick = 0; tick < 14; ++tick)
    {
        spinner.timerCallback();
        lit.push_back(spinner.getCurrentPetal());
    }
    EXPECT_EQ(lit, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}));
    EXPECT_EQ(spinner.getNumChildComponents(), 0) << "each lit petal is deleted at once";

    // Hiding the overlay does not stop the timer, so the next tick after petal 2 lights petal 3.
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
    // look is local, so the picture is taken first and the box is detached from it before
    // returning.
    CLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    // The background and outline are black, so any other colour comes from the button or the white
    // arrows.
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
    // A blue button colour paints that point, and a transparent one lets the black background
    // through.
    EXPECT_NE(drawnCombo(juce::Colours::blue).getPixelAt(x, y), juce::Colours::black);
    EXPECT_EQ(drawnCombo(juce::Colours::transparentBlack).getPixelAt(x, y), juce::Colours::black);

    // The arrows stay, and a disabled box has none.
    EXPECT_EQ(drawnCombo(juce::Colours::transparentBlack).getPixelAt(110, 9), juce::Colours::white);
    // A disabled box draws no arrows, so the same pixel stays black.
    EXPECT_EQ(drawnCombo(juce::Colours::transparentBlack, false).getPixelAt(110, 9), juce::Colours::black);
}

TEST(CLookAndFeel, ColoursAndMenuFont)
{
    CLookAndFeel look;
    // The default colours set by the look-and-feel, compared as exact ARGB values, and a popup
    // menu font of height 15.
    EXPECT_EQ(look.findColour(juce::TextButton::buttonColourId), juce::Colour(0xfffffafa));
    EXPECT_EQ(look.findColour(juce::ScrollBar::thumbColourId), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(look.findColour(juce::ProgressBar::backgroundColourId), juce::Colour(0xff00ffff));
    EXPECT_EQ(look.findColour(juce::ProgressBar::foregroundColourId), juce::Colour(0xff87ceeb));
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 15.0f);
}

namespace
{
// A knob of 40 x 40 at value, drawn by the look-and-feel over black: red value, no track.
juce::Image drawnKnob(double value)
{
    CLookAndFeel look;
    juce::Slider knob(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel(&look);
    knob.setRange(0.0, 1.0);
    // Angles are measured clockwise from 12 o'clock, so 1.25 pi to 2.75 pi puts value 0 at 7:30
    // and value 0.5 at 12 o'clock, the positions checked below.
    knob.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                             true);
    knob.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    // With a transparent outline, any non-black pixel comes from the value arc or the indicator.
    knob.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentBlack);
    knob.setValue(value, juce::dontSendNotification);
    knob.setSize(40, 40);
    // An opaque RGB picture filled with black, so undrawn parts read as black and not as empty
    // pixels.
    juce::Image picture(juce::Image::RGB, 40, 40, true);
    {
        juce::Graphics g(picture);
        g.fillAll(juce::Colours::black);
        knob.paintEntireComponent(g, false);
    }
    knob.setLookAndFeel(nullptr);
    return picture;
}

bool isRed(juce::Colour c)
{
    // Loose limits so that anti-aliased edges of the red drawing still count as red.
    return c.getRed() > 160 && c.getGreen() < 60 && c.getBlue() < 60;
}
} // namespace

TEST(CLookAndFeel, KnobsAreAnIndicatorAndAThinValueArcNotAFilledPie)
{
    // The face picture shows the knob's body; only what moves is drawn over it.
    const juce::Image half = drawnKnob(0.5); // 12 o'clock
    EXPECT_TRUE(isRed(half.getPixelAt(20, 12))) << "the indicator on the cap, pointing up";
    EXPECT_TRUE(isRed(half.getPixelAt(2, 20))) << "the value arc at 9 o'clock";
    EXPECT_EQ(half.getPixelAt(5, 20), juce::Colours::black) << "inside the arc: the picture shows";
    EXPECT_EQ(half.getPixelAt(12, 20), juce::Colours::black);
    EXPECT_EQ(half.getPixelAt(38, 20), juce::Colours::black) << "no arc beyond the value";

    const juce::Image none = drawnKnob(0.0);
    EXPECT_EQ(none.getPixelAt(2, 20), juce::Colours::black) << "no value arc at 0";
    EXPECT_EQ(none.getPixelAt(20, 12), juce::Colours::black) << "the indicator turned to 7:30";
}

TEST(CLookAndFeel, LabelsThatOpenAListCarryAMarkAfterTheirText)
{
    // Draws the label Grand as white text of height 12 on black, with the opensMenu property set
    // or not.
    const auto draw = [](bool opensMenu)
    {
        CLookAndFeel look;
        juce::Label label({}, "Grand");
        label.setLookAndFeel(&look);
        label.setColour(juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType(juce::Justification::centredLeft);
        label.setFont(juce::Font(12.0f));
        // The two drawings differ only in this property.
        label.getProperties().set("opensMenu", opensMenu);
        label.setSize(200, 24);
        juce::Image picture(juce::Image::RGB, 200, 24, true);
        {
            juce::Graphics g(picture);
            g.fillAll(juce::Colours::black);
            label.paintEntireComponent(g, false);
        }
        label.setLookAndFeel(nullptr);
        return picture;
    };
    // Lit pixels right of the text, which ends well before x = 60.
    const auto litAfterText = [](const juce::Image& picture)
    {
        int lit = 0;
        // Counts pixels brighter than 0.3 from x = 45 to the right edge, over the full height.
        for (int x = 45; x < 200; ++x)
            for (int y = 0; y < 24; ++y)
                lit += picture.getPixelAt(x, y).getBrightness() > 0.3f ? 1 : 0;
        return lit;
    };
    EXPECT_EQ(litAfterText(draw(false)), 0);
    const juce::Image marked = draw(true);
    EXPECT_GT(litAfterText(marked), 3);
    // Nothing is lit on the middle row from x = 80 onward, so the mark is drawn close after the
    // text and not at the label's right edge.
    for (int x = 80; x < 200; ++x)
        EXPECT_LT(marked.getPixelAt(x, 12).getBrightness(), 0.3f) << "the mark stays by the text: " << x;
}
