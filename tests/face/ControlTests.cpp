// The face's own controls: filmstrip knobs, picture faders, level meters and the keyboard.

#include "FaceFixture.h"

#include "face/CLookAndFeel.h"
#include "face/FaceStyle.h"
#include "face/RLevelMeterDriver.h"

namespace
{
// Builds an ARGB picture cleared to transparent and then filled with one colour, red unless given;
// the tests compare snapshot pixels against that colour.
juce::Image solid(int w, int h, juce::Colour colour = juce::Colours::red)
{
    juce::Image picture(juce::Image::ARGB, w, h, true);
    picture.clear(picture.getBounds(), colour);
    return picture;
}

// Builds an event at x 5 and height y for component c, pressed at downY; it counts as dragged
// whenever y differs from downY, and clicks sets the click count for double clicks.
juce::MouseEvent mouse(juce::Component& c, float y, float downY, int clicks = 1)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, y}, {}, 0.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, &c, &c, now, {5.0f, downY}, now, clicks, y != downY);
}

class FaderRecorder : public RFaderDelegate
{
public:
    virtual ~FaderRecorder() = default;
    // Records each reported value with its flag in call order, so the tests can compare the whole
    // sequence.
    void faderValueChanged(RFader* fader, bool notDragging) override
    {
        changes.push_back({fader->getValue(), notDragging});
    }
    std::vector<std::pair<float, bool>> changes;
};

// A fader 100 pixels high with a 20-pixel handle: 80 pixels of travel.
struct FaderSetup
{
    // The value is set before the delegate is attached, so the starting value is never recorded as
    // a change.
    FaderSetup(float value)
    {
        fader.setImage(solid(10, 20));
        fader.setBounds(0, 0, 10, 100);
        fader.setValue(value);
        fader.setDelegate(&recorder);
    }
    RFader fader;
    FaderRecorder recorder;
};
} // namespace

TEST(CKnob, FilmstripFrames)
{
    struct Case
    {
        int w;
        int h;
        int frames;
        int frameSize;
        bool vertical;
    };
    // Frame size is the shorter side and frames are counted along the longer one, truncated: 2048
    // / 32 = 64, 640 / 40 = 16, and 120 / 50 = 2.
    const Case cases[] = {
        {32, 2048, 64, 32, true}, {640, 40, 16, 40, false}, {40, 40, 1, 40, true}, {50, 120, 2, 50, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        CKnob knob;
        knob.setTopLeftPosition(7, 9);
        knob.setImage(solid(c.w, c.h));
        EXPECT_EQ(knob.getNumFrames(), c.frames);
        EXPECT_EQ(knob.getFrameWidth(), c.frameSize);
        EXPECT_EQ(knob.getFrameHeight(), c.frameSize);
        EXPECT_EQ(knob.areFramesVertical(), c.vertical);
        // setImage is expected to resize the knob to one square frame while keeping its top-left
        // corner.
        EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(7, 9, c.frameSize, c.frameSize));
    }
}

TEST(CKnob, ValueSelectsTheFrame)
{
    struct Case
    {
        double value;
        int frame;
    };
    // 64 frames: 0 and 1 give the first and last, 0.5 gives 31 rather than 32, and 0.02 still
    // gives frame 0.
    const Case cases[] = {{0.0, 0}, {0.02, 0}, {2.0 / 64.0, 1}, {0.5, 31}, {0.999, 62}, {1.0, 63}};
    CKnob knob;
    knob.setImage(solid(32, 2048));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(knob.getCurrentFrame(), c.frame);
    }
}

TEST(CKnob, DrawsTheFrameOfItsValue)
{
    // Frames of a vertical strip, each its own shade: the knob shows exactly one of them.
    juce::Image strip(juce::Image::ARGB, 4, 16, true);
    for (int frame = 0; frame < 4; ++frame)
        strip.clear({0, frame * 4, 4, 4}, juce::Colour::greyLevel(static_cast<float>(frame) / 4.0f));
    CKnob knob;
    knob.setImage(strip);
    knob.setValue(1.0, juce::dontSendNotification);
    // Value 1 shows the last frame, rows 12 to 15, and value 0 the first, rows 0 to 3.
    EXPECT_EQ(knob.createComponentSnapshot(knob.getLocalBounds()).getPixelAt(2, 2), strip.getPixelAt(0, 13));
    knob.setValue(0.0, juce::dontSendNotification);
    EXPECT_EQ(knob.createComponentSnapshot(knob.getLocalBounds()).getPixelAt(2, 2), strip.getPixelAt(0, 1));
}

TEST(CKnob, WithoutAPictureItIsGreyAndStillTurns)
{
    CKnob knob;
    knob.setImage({});
    knob.setBounds(0, 0, 30, 30);
    // An empty picture gives zero frames, yet the knob paints a fill colour and keeps its value.
    EXPECT_EQ(knob.getNumFrames(), 0);
    EXPECT_EQ(knob.createComponentSnapshot(knob.getLocalBounds()).getPixelAt(15, 15),
              juce::Colour(0xffd3d3d3));
    knob.setValue(0.4, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.4);
}

TEST(RFader, HandlePositionFollowsTheValue)
{
    // Handle top is (1 - value) x 80: 0.5 gives 40 and 0.26 gives 59.2, shown as 59.
    const std::pair<float, int> cases[] = {{1.0f, 0}, {0.5f, 40}, {0.0f, 80}, {0.26f, 59}};
    for (const auto& [value, top] : cases)
    {
        SCOPED_TRACE(value);
        FaderSetup s(value);
        EXPECT_EQ(s.fader.getTravel(), 80);
        EXPECT_EQ(s.fader.getHandleTop(), top);
    }
}

TEST(RFader, ClickOutsideTheHandleJumpsOnRelease)
{
    FaderSetup s(0.5f);
    // At value 0.5 the handle covers 40 to 60, so 90 is below it.
    s.fader.mouseDown(mouse(s.fader, 90.0f, 90.0f));
    EXPECT_TRUE(s.recorder.changes.empty()) << "nothing happens on the press";
    s.fader.mouseUp(mouse(s.fader, 90.0f, 90.0f));
    ASSERT_EQ(s.recorder.changes.size(), 1u);
    // The top edge would go to 90, past the 80 of travel, so the value is clamped to 0; a jump
    // reports notDragging true.
    EXPECT_EQ(s.recorder.changes[0], std::make_pair(0.0f, true));

    FaderSetup top(0.0f);
    top.fader.mouseDown(mouse(top.fader, 20.0f, 20.0f));
    top.fader.mouseUp(mouse(top.fader, 20.0f, 20.0f));
    // 1 - 20 / 80 = 0.75.
    EXPECT_FLOAT_EQ(top.fader.getValue(), 0.75f) << "the handle's top edge jumps to the pointer";
}

TEST(RFader, DraggingTheHandle)
{
    FaderSetup s(1.0f);
    s.fader.mouseDown(mouse(s.fader, 5.0f, 5.0f));
    // Each drag moves the handle by its distance from the press: 10 / 80 = 0.125 below 1, then
    // 0.25, the same again, then 40 / 80 = 0.5.
    for (const float y : {15.0f, 25.0f, 25.0f, 45.0f})
        s.fader.mouseDrag(mouse(s.fader, y, 5.0f));
    s.fader.mouseUp(mouse(s.fader, 45.0f, 5.0f));
    const std::vector<std::pair<float, bool>> expected = {{0.875f, false}, {0.75f, false}, {0.5f, false}};
    EXPECT_EQ(s.recorder.changes, expected) << "unchanged values and the release send nothing";
    EXPECT_FLOAT_EQ(s.fader.getValue(), 0.5f);
}

TEST(RFader, DoubleClickWheelAndProgramChanges)
{
    FaderSetup s(0.3f);
    // A double click sets full value; the second finds it there already and sends nothing.
    s.fader.mouseDoubleClick(mouse(s.fader, 50.0f, 50.0f, 2));
    s.fader.mouseDoubleClick(mouse(s.fader, 50.0f, 50.0f, 2));
    juce::MouseWheelDetails wheel{};
    // A wheel delta of -0.25 lowers the value by the same amount, 1 to 0.75; -2 is clamped at 0.
    wheel.deltaY = -0.25f;
    s.fader.mouseWheelMove(mouse(s.fader, 50.0f, 50.0f), wheel);
    wheel.deltaY = -2.0f;
    s.fader.mouseWheelMove(mouse(s.fader, 50.0f, 50.0f), wheel);
    // A value set from code is not reported to the delegate.
    s.fader.setValue(0.6f);
    const std::vector<std::pair<float, bool>> expected = {{1.0f, true}, {0.75f, true}, {0.0f, true}};
    EXPECT_EQ(s.recorder.changes, expected);
    EXPECT_FLOAT_EQ(s.fader.getValue(), 0.6f);
}

TEST(RFader, WithoutTravelTheValueStays)
{
    RFader fader;
    // A 40-pixel handle in a 30-pixel fader leaves no travel, so dragging cannot change the value
    // and the handle stays at the top.
    fader.setImage(solid(10, 40));
    fader.setBounds(0, 0, 10, 30);
    fader.setValue(0.4f);
    fader.mouseDown(mouse(fader, 5.0f, 5.0f));
    fader.mouseDrag(mouse(fader, 25.0f, 5.0f));
    fader.mouseUp(mouse(fader, 25.0f, 5.0f));
    EXPECT_FLOAT_EQ(fader.getValue(), 0.4f);
    EXPECT_EQ(fader.getHandleTop(), 0);
}

TEST(RFader, DrawsItsHandleOnlyWhileItAndItsParentsAreEnabled)
{
    juce::Component parent;
    FaderSetup s(1.0f);
    parent.setSize(10, 100);
    parent.addAndMakeVisible(s.fader);
    // Pixel (5, 10) lies inside the red handle, which sits at the top at value 1.
    const auto handlePixel = [&] {
        return parent.createComponentSnapshot({0, 0, 10, 100}).getPixelAt(5, 10);
    };
    EXPECT_EQ(handlePixel(), juce::Colours::red);
    parent.setEnabled(false);
    // Disabling the parent alone hides the handle, so the check follows the parents' state, not
    // just the fader's.
    EXPECT_EQ(handlePixel().getAlpha(), 0);
    parent.setEnabled(true);
    s.fader.setEnabled(false);
    EXPECT_EQ(handlePixel().getAlpha(), 0);
}

TEST(RLevelMeter, FallsOneDbPerTickToOneStepBelowItsMinimum)
{
    RLevelMeter meter(solid(10, 50));
    // The driver is a singleton whose timer starts once a meter exists; the test calls
    // timerCallback itself to step it.
    auto& driver = RLevelMeterDriver::getInstance();
    EXPECT_TRUE(driver.isTimerRunning());
    EXPECT_FLOAT_EQ(meter.getLevelDb(), 0.0f) << "a new meter shows full level";
    for (int tick = 0; tick < 6; ++tick)
        driver.timerCallback();
    meter.pushLevel(-6.0f);
    EXPECT_FLOAT_EQ(meter.getLevelDb(), -6.0f);
    // -6 of a 30 dB range leaves 0.2 of the bar empty.
    EXPECT_FLOAT_EQ(meter.emptyFraction(), 0.2f);
    for (int tick = 0; tick < 24; ++tick)
        driver.timerCallback();
    EXPECT_FLOAT_EQ(meter.getLevelDb(), -30.0f);
    EXPECT_FLOAT_EQ(meter.emptyFraction(), 1.0f);
    driver.timerCallback();
    driver.timerCallback();
    // Falling stops one 1 dB step below the -30 minimum.
    EXPECT_FLOAT_EQ(meter.getLevelDb(), -31.0f);
    meter.pushLevel(-40.0f);
    EXPECT_FLOAT_EQ(meter.getLevelDb(), -31.0f) << "lower levels do not move it";
    meter.pushLevel(6.0f);
    EXPECT_FLOAT_EQ(meter.emptyFraction(), 0.2f) << "above 0 dB reads as far below";
}

TEST(RLevelMeter, BarFillsFromTheBottomAndFadeFollowsTheLevel)
{
    RLevelMeter meter(solid(10, 50));
    meter.setBounds(0, 0, 10, 50);
    // Calling fall directly steps the meter without the driver; six falls bring it to -6 dB.
    for (int tick = 0; tick < 6; ++tick)
        meter.fall();
    const juce::Image bar = meter.createComponentSnapshot(meter.getLocalBounds());
    // 20 % of the 50-pixel height is rows 0 to 9.
    EXPECT_EQ(bar.getPixelAt(5, 9).getAlpha(), 0) << "20 % of the height stays dark";
    EXPECT_EQ(bar.getPixelAt(5, 10), juce::Colours::red);
    EXPECT_EQ(bar.getPixelAt(5, 49), juce::Colours::red);

    meter.setFadeMode(true);
    const juce::Image faded = meter.createComponentSnapshot(meter.getLocalBounds());
    // In fade mode the whole bar is drawn at 0.8 alpha, one minus the empty fraction, top and
    // bottom alike.
    EXPECT_NEAR(faded.getPixelAt(5, 0).getFloatAlpha(), 0.8f, 0.01f);
    EXPECT_NEAR(faded.getPixelAt(5, 49).getFloatAlpha(), 0.8f, 0.01f);
}

TEST(RLevelMeterDriver, RunsOnlyWhileMetersExist)
{
    {
        RLevelMeter first(solid(2, 2));
        {
            RLevelMeter second(solid(2, 2));
            EXPECT_EQ(RLevelMeterDriver::getInstance().getNumMeters(), 2u);
        }
        // The driver keeps running while one meter remains.
        EXPECT_TRUE(RLevelMeterDriver::getInstance().isTimerRunning());
    }
    EXPECT_EQ(RLevelMeterDriver::getInstance().getNumMeters(), 0u);
    // It stops once the last meter is gone.
    EXPECT_FALSE(RLevelMeterDriver::getInstance().isTimerRunning());
}

TEST(CPlayerKeyboard, NoteNamesOnlyWhenAsked)
{
    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard(state);
    EXPECT_TRUE(keyboard.getShowNoteNames()) << "on when created";
    // Only C keys carry a name; D at 62 has none.
    EXPECT_EQ(keyboard.getWhiteNoteText(60), "C3") << "JUCE's own text: name and octave";
    EXPECT_TRUE(keyboard.getWhiteNoteText(62).isEmpty());
    keyboard.setShowNoteNames(false);
    for (int note = 0; note < 128; ++note)
        EXPECT_TRUE(keyboard.getWhiteNoteText(note).isEmpty());
}

TEST(CPlayerKeyboard, KeysFillTheWholeWidthOfEveryRange)
{
    // JUCE's own key width left a blank strip at the right of the built-in face's keyboard.
    struct Case
    {
        int width;
        int lowest;
        int highest;
    };
    const Case cases[] = {{574, 36, 95}, {736, 24, 101}, {380, 48, 72}, {400, 0, 127}, {300, 60, 71}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " pixels, keys " << c.lowest << " to " << c.highest);
        juce::MidiKeyboardState state;
        CPlayerKeyboard keyboard(state);
        keyboard.setAvailableRange(c.lowest, c.highest);
        keyboard.setBounds(0, 0, c.width, 60);
        // The keys share the whole width, and the first key starts at 0, for ranges from 13 keys
        // to all 128.
        EXPECT_NEAR(keyboard.getTotalKeyboardWidth(), static_cast<float>(c.width), 0.01f);
        EXPECT_NEAR(keyboard.getKeyStartPosition(c.lowest), 0.0f, 0.01f);
        // Any visible child would be a scroll button, so none may show.
        for (auto* scrollButton : keyboard.getChildren())
            EXPECT_FALSE(scrollButton->isVisible()) << "every key shows without scrolling";
    }
}

TEST(CPlayerKeyboard, HeldKeysAndTheKeyUnderThePointerLightInTheFacesAccentNotInYellow)
{
    CLookAndFeel look;
    juce::MidiKeyboardState state;
    CPlayerKeyboard keyboard(state);
    keyboard.setLookAndFeel(&look);
    for (const int keyLight : {juce::MidiKeyboardComponent::keyDownOverlayColourId,
                               juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId})
        EXPECT_EQ(keyboard.findColour(keyLight).withAlpha(1.0f), face::style::accent) << keyLight;
    // Detaches the keyboard from the look before either is destroyed.
    keyboard.setLookAndFeel(nullptr);
}
