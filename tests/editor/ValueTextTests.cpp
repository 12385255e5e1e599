// The value bubble's texts: what a knob or fader of each target sets, in the unit a musician
// reads, and what the editor gives the face for each kind of control.

#include "EditorHarness.h"

#include "editor/ValueText.h"

TEST(ValueText, EachTargetInItsUnit)
{
    struct Case
    {
        int target;
        double v;
        const char* text;
    };
    // Times of a second or more switch to seconds with two decimals. Controller targets 200 to 327
    // show v * 127 truncated (0.999 gives 126.87, shown as 126), and targets outside 1-9, 100-106
    // and 200-327 give an empty text.
    const std::vector<Case> cases{
        {2, 1.0, "+6.0 dB"},
        {2, 0.8333333, "0.0 dB"},
        {2, 0.5, "-12.0 dB"},
        {2, 0.0, "-30.0 dB"},
        {100, 0.25, "-21.0 dB"},
        {7, 0.5, "-30 dB"},
        {8, 0.25, "-22 dB"},
        {8, 1.0, "0 dB"},
        {103, 0.5, "0.0 dB"},
        {103, 1.0, "+15.0 dB"},
        {103, 0.1, "-12.0 dB"},
        {1, 0.25, "250 ms"},
        {1, 0.0, "0 ms"},
        {1, 1.0, "1.00 s"},
        {105, 0.0126, "13 ms"},
        {101, 0.5, "0 ms"},
        {101, 0.525, "+250 ms"},
        {102, 0.38, "-1.20 s"},
        {104, 1.0, "+5.00 s"},
        {104, 0.0, "-5.00 s"},
        {4, 0.0, "0.02 Hz"},
        {4, 0.25, "5.02 Hz"},
        {4, 1.0, "20.0 Hz"},
        {5, 0.35, "35%"},
        {6, 1.0, "100%"},
        {6, 0.0, "0%"},
        {3, 0.5, "C"},
        {3, 0.0, "L 100"},
        {3, 0.685, "R 37"},
        {106, 0.25, "L 50"},
        {9, 0.5, "0 st"},
        {9, 1.0, "+2 st"},
        {9, 0.125, "-1 st 50 ct"},
        {9, 0.5625, "+25 ct"},
        {207, 1.0, "CC 7: 127"},
        {201, 0.5, "CC 1: 63"},
        {327, 0.0, "CC 127: 0"},
        {200, 0.999, "CC 0: 126"},
        {0, 0.5, ""},
        {10, 0.5, ""},
        {107, 0.5, ""},
        {199, 0.5, ""},
        {328, 0.5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor::knobValueText(c.target, c.v, 2), juce::String(c.text))
            << "target " << c.target << " at " << c.v;
}

class ValueTextTest : public EditorTest
{
protected:
    void SetUp() override
    {
        writeInstrument("One.vrq", "One", 1);
        makeProcessor();
        openEditor();
    }
};

// valueTextFor converts a knob's or fader's position into its target's text, gives a combo box its
// selected item's text and takes the bend range from the instrument rather than a fixed one. A
// knob with no target, one with a text target (-4), a label and a button all give an empty text.
TEST_F(ValueTextTest, TheEditorGivesEachControlItsValueTextAndNoneForControlsThatSetNothing)
{
    CPlayerGUI& shown = showLayout(R"(<knob 2="2"/><fader 1="1" 2="103"/><Combo 2="3"/><knob/><knob 2="-4"/>)"
                                   R"(<Label 2="1"/><Button 2="9"/><knob 2="9"/>)");
    shown.knobs[0]->setValue(0.5, juce::dontSendNotification);
    shown.faders[0]->setValue(1.0f);
    shown.combos[0]->setSelectedItemIndex(1, juce::dontSendNotification);
    shown.knobs[3]->setValue(1.0, juce::dontSendNotification);
    // Set after the knob moves and still read for the text, so the range is looked up when the
    // text is asked for.
    processor->instrument.bendRange = 12;

    EXPECT_EQ(editor->valueTextFor(*shown.knobs[0]), "-12.0 dB");
    EXPECT_EQ(editor->valueTextFor(*shown.faders[0]), "+15.0 dB");
    EXPECT_EQ(editor->valueTextFor(*shown.combos[0]), "Mono");
    EXPECT_EQ(editor->valueTextFor(*shown.knobs[3]), "+12 st") << "the instrument's bend range";
    EXPECT_EQ(editor->valueTextFor(*shown.knobs[1]), "") << "no target";
    EXPECT_EQ(editor->valueTextFor(*shown.knobs[2]), "") << "a text target";
    EXPECT_EQ(editor->valueTextFor(*shown.labels[0]), "");
    EXPECT_EQ(editor->valueTextFor(*shown.buttons[0]), "");
}
