// The value bubble: it shows beside the knob, fader or combo box being touched, with the text the
// editor gives, and nowhere else.

#include "FaceFixture.h"

#include "face/FaceConfig.h"

namespace
{
// Builds a face with one of each touchable control: a 40 by 40 knob, a fader drawn with image 1, a
// combo box and a second knob at x = 20 that one test silences; every test starts from this face.
class ValueBubbleTest : public FaceTest
{
protected:
    void SetUp() override
    {
        // Prefixes each text with the kind of control and two decimals, so a test can tell which
        // control the bubble read. The empty string for anything else shows how a control gets no
        // bubble.
        editor.valueText = [](const juce::Component& control)
        {
            if (const auto* knob = dynamic_cast<const juce::Slider*>(&control))
                return "knob " + juce::String(knob->getValue(), 2);
            if (const auto* fader = dynamic_cast<const RFader*>(&control))
                return "fader " + juce::String(fader->getValue(), 2);
            if (const auto* box = dynamic_cast<const juce::ComboBox*>(&control))
                return box->getText();
            return juce::String();
        };
        build(playerLayout(imageElement("1", 10, 20) +
                           R"(<knob x="100" y="100" width="40" height="40" 2="2"/>)"
                           R"(<fader x="200" y="50" width="10" height="100" 1="1" 2="2"/>)"
                           R"(<Combo x="250" y="100" width="80" height="20" 2="3"/>)"
                           R"(<knob x="20" y="20" width="40" height="40" 2="11"/>)"));
        // Index 2 of this combo reads "Legato", which the resting test expects once the pointer
        // reaches the box.
        face().combos[0]->setSelectedItemIndex(2, juce::dontSendNotification);
    }

    ValueBubbleTracker& tracker() { return face().getBubbleTracker(); }
    CValueBubble& bubble() { return face().getValueBubble(); }
    // Visible alone is not enough: the bubble only counts as showing while it is a child of the
    // face, which it is not until a control is touched.
    bool bubbleShows() const
    {
        return playerFace->getValueBubble().isVisible() &&
               playerFace->getValueBubble().getParentComponent() == playerFace.get();
    }
};
} // namespace

TEST_F(ValueBubbleTest, NothingShowsUntilAControlIsTouched)
{
    EXPECT_FALSE(bubbleShows());
    // Equal counts mean only the layout's own controls are children, with no bubble among them
    // yet.
    EXPECT_EQ(face().getNumChildComponents(), face().components.size()) << "the bubble is no child";
}

TEST_F(ValueBubbleTest, RestingOnAControlShowsItsValueBesideItUntilThePointerLeaves)
{
    juce::Slider& knob = *face().knobs[0];
    knob.setValue(0.25, juce::dontSendNotification);
    // (20, 20) is the centre of the 40 by 40 knob.
    tracker().mouseEnter(mouseAt(knob, {20.0f, 20.0f}));
    ASSERT_TRUE(bubbleShows());
    EXPECT_EQ(bubble().getText(), "knob 0.25");
    EXPECT_EQ(tracker().getTouchedControl(), &knob);
    // The bubble's body lies inside a margin that its arrow bridges.
    EXPECT_FALSE(bubble().getBounds().reduced(face::bubbleDistance).intersects(knob.getBounds()))
        << "beside the knob, not on it";
    // Beside yet within 12 pixels: the bubble keeps its distance but stays next to the control it
    // describes.
    EXPECT_TRUE(bubble().getBounds().expanded(12).intersects(knob.getBounds())) << "close by";
    EXPECT_TRUE(face().getLocalBounds().contains(bubble().getBounds()));

    // x = 50 lies outside the 40-wide knob, and no button is held, so the bubble goes.
    tracker().mouseExit(mouseAt(knob, {50.0f, 20.0f}));
    EXPECT_FALSE(bubbleShows());

    juce::ComboBox& box = *face().combos[0];
    tracker().mouseEnter(mouseAt(box, {5.0f, 5.0f}));
    EXPECT_EQ(bubble().getText(), "Legato");
}

TEST_F(ValueBubbleTest, ADragFollowsTheValueAndKeepsTheBubbleUntilTheButtonComesUp)
{
    RFader& fader = *face().faders[0];
    tracker().mouseEnter(mouseAt(fader, {5.0f, 5.0f}));
    tracker().mouseDown(mouseAt(fader, {5.0f, 5.0f}, true));
    fader.setValue(0.5f);
    // The drag event makes the tracker read the text again, so the value set just before it shows
    // as "fader 0.50".
    tracker().mouseDrag(mouseAt(fader, {5.0f, 45.0f}, true));
    EXPECT_EQ(bubble().getText(), "fader 0.50");

    // Dragged out of the fader: the bubble stays while the button is held.
    tracker().mouseExit(mouseAt(fader, {40.0f, 45.0f}, true));
    // The third argument marks the button as held, which keeps the bubble although the pointer
    // left the fader.
    EXPECT_TRUE(bubbleShows());
    // Released at x = 40, outside the 10-wide fader, so nothing keeps the bubble.
    tracker().mouseUp(mouseAt(fader, {40.0f, 45.0f}));
    EXPECT_FALSE(bubbleShows());

    // Released over the fader: the pointer rests on it, so the bubble stays.
    tracker().mouseDown(mouseAt(fader, {5.0f, 5.0f}, true));
    // (5, 6) is inside the fader's 10 by 100 bounds, so the pointer rests on it after the release.
    tracker().mouseUp(mouseAt(fader, {5.0f, 6.0f}));
    EXPECT_TRUE(bubbleShows());
}

TEST_F(ValueBubbleTest, TheWheelAndChangesFromElsewhereUpdateTheText)
{
    juce::Slider& knob = *face().knobs[0];
    tracker().mouseEnter(mouseAt(knob, {20.0f, 20.0f}));
    knob.setValue(0.75, juce::dontSendNotification);
    // The value changed without notification; only the wheel event makes the tracker read it
    // again.
    tracker().mouseWheelMove(mouseAt(knob, {20.0f, 20.0f}), {});
    EXPECT_EQ(bubble().getText(), "knob 0.75");

    knob.setValue(0.5, juce::dontSendNotification);
    // refreshValueBubble picks up a value set from outside with no mouse event at all.
    face().refreshValueBubble();
    EXPECT_EQ(bubble().getText(), "knob 0.50");
}

TEST_F(ValueBubbleTest, AControlWithoutATextShowsNoBubble)
{
    // Only the second knob sits at x = 20, so it alone gets an empty text.
    editor.valueText = [](const juce::Component& control)
    { return control.getBounds().getX() == 20 ? juce::String() : juce::String("shown"); };
    juce::Slider& silent = *face().knobs[1];
    tracker().mouseEnter(mouseAt(*face().knobs[0], {20.0f, 20.0f}));
    ASSERT_TRUE(bubbleShows());
    tracker().mouseEnter(mouseAt(silent, {20.0f, 20.0f}));
    // Moving onto a control with no text hides a bubble that was showing.
    EXPECT_FALSE(bubbleShows());
}

TEST_F(ValueBubbleTest, ARebuiltFaceForgetsTheBubble)
{
    tracker().mouseEnter(mouseAt(*face().knobs[0], {20.0f, 20.0f}));
    ASSERT_TRUE(bubbleShows());
    // Rebuilding the layout drops the touched control, so a later refresh has nothing to bring
    // back.
    face().loadLayout();
    EXPECT_FALSE(bubbleShows());
    EXPECT_EQ(tracker().getTouchedControl(), nullptr);
    face().refreshValueBubble();
    EXPECT_FALSE(bubbleShows());
    EXPECT_EQ(face().getNumChildComponents(), face().components.size());
}
