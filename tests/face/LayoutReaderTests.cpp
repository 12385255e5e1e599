// The layout reader: which controls a layout creates, which pictures they show and which of the
// layout's attributes each control keeps for the editor.

#include "FaceFixture.h"

#include "face/FaceConfig.h"
#include "resources/DefaultLayout.h"

namespace
{
// True when c's dynamic type is T or derives from it, so a test can check which class an element
// produced without casting at each call site.
template <typename T>
bool is(juce::Component& c)
{
    return dynamic_cast<T*>(&c) != nullptr;
}

juce::String property(const juce::NamedValueSet& set, const char* name)
{
    // Gives the marker "<absent>" for a missing key, so an absent property and one stored as an
    // empty string compare differently: a stored empty "8" reads "" and a missing "2" reads
    // "<absent>".
    return set.getWithDefault(name, "<absent>").toString();
}
} // namespace

TEST_F(FaceTest, RootElementIsFoundWhateverItsCase)
{
    // The root name comes in four spellings and the two label elements differ in case; each pass
    // must still give the size and both labels, so element names match regardless of case.
    for (const char* root : {"player", "Player", "PLAYER", "pLaYeR"})
    {
        SCOPED_TRACE(root);
        // Cleared on each pass so that a message from an earlier spelling cannot decide this pass.
        messageBox.shown.clear();
        build(std::string("<") + root + " width=\"321\" height=\"123\"><LABEL/><label/></" + root + ">");
        EXPECT_TRUE(messageBox.shown.empty());
        EXPECT_EQ(face().getWidth(), 321);
        EXPECT_EQ(face().getHeight(), 123);
        EXPECT_EQ(face().labels.size(), 2);
    }
}

TEST_F(FaceTest, BadDocumentsShowTheirMessageAndLeaveAnEmptyFace)
{
    struct Case
    {
        const char* layout;
        const char* title;
        const char* message; // empty: the parser's own message, whatever it says
    };
    // Empty text, an unclosed element, and a well-formed document whose root is not Player.
    const Case cases[] = {
        {"", "Layout XML Format Error", ""},
        {"<Player><label></Player>", "Layout XML Format Error", ""},
        {"<Face width=\"100\"><label/></Face>", "Vornel", "No Player Node found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layout);
        messageBox.shown.clear();
        // The messages from build are thrown away; the face is resized and loaded again so that
        // only this one loadLayout call's messages are counted and the kept size can be checked.
        build(c.layout);
        messageBox.shown.clear();
        face().setSize(77, 66);
        face().loadLayout();
        ASSERT_EQ(messageBox.shown.size(), 1u);
        EXPECT_EQ(messageBox.shown[0].first, c.title);
        // When a case gives no message, the expectation is the shown text itself, so only its
        // non-emptiness below really constrains it.
        const juce::String expected = *c.message != 0 ? juce::String(c.message) : messageBox.shown[0].second;
        EXPECT_EQ(messageBox.shown[0].second, expected);
        EXPECT_TRUE(messageBox.shown[0].second.isNotEmpty());
        // A failed load leaves no child and an empty component list, yet the face keeps its size
        // and its background picture.
        EXPECT_EQ(face().getNumChildComponents(), 0);
        EXPECT_TRUE(face().components.isEmpty());
        EXPECT_EQ(face().getWidth(), 77) << "the face keeps its size";
        EXPECT_TRUE(face().getBackgroundImage().isValid()) << "and shows the face picture";
    }
}

TEST_F(FaceTest, EveryControlNameCreatesItsKindAndOthersAreSkipped)
{
    // Thirteen elements give ten controls: slider, the fader without attribute 1 and the unknown
    // whatever are skipped; a knob or button without attribute 1 becomes a plain Slider or
    // TextButton, and with it a CKnob or ImageButton.
    build(playerLayout("<Images>" + imageElement("1", 20, 10) +
                       "</Images><slider/><Label/><KEYBOARD/><knob/><knob 1=\"1\"/><combo/><button/>"
                       "<Button 1=\"1\"/><fader 1=\"1\"/><fader/><meter/><whatever/><label/>"));
    ASSERT_EQ(face().components.size(), 10);
    EXPECT_TRUE(is<juce::Label>(control(0)));
    EXPECT_TRUE(is<CPlayerKeyboard>(control(1)));
    EXPECT_TRUE(is<juce::Slider>(control(2)) && !is<CKnob>(control(2)));
    EXPECT_TRUE(is<CKnob>(control(3)));
    EXPECT_TRUE(is<juce::ComboBox>(control(4)));
    EXPECT_TRUE(is<juce::TextButton>(control(5)));
    EXPECT_TRUE(is<juce::ImageButton>(control(6)));
    EXPECT_TRUE(is<RFader>(control(7)));
    EXPECT_TRUE(is<RLevelMeter>(control(8)));
    EXPECT_TRUE(is<juce::Label>(control(9)));
    // Stacked in document order: each control lies above the ones before it.
    for (int i = 0; i < face().components.size(); ++i)
        EXPECT_EQ(face().getIndexOfChildComponent(&control(i)), i);
    EXPECT_EQ(face().labels.size(), 2);
    // The plain Slider and the CKnob both count as knobs, and both button kinds count as buttons.
    EXPECT_EQ(face().knobs.size(), 2);
    EXPECT_EQ(face().buttons.size(), 2);
    EXPECT_EQ(face().faders.size(), 1);
}

TEST_F(FaceTest, ControlsSeeOnlyImagesDefinedBeforeThem)
{
    // The first knob comes before the Images element, and image 5 is defined twice with different
    // sizes.
    build(playerLayout("<knob 1=\"3\"/><Images>" + imageElement("3", 32, 64) + imageElement("5", 10, 10) +
                       imageElement("5", 20, 20) + "</Images><knob 1=\"3\"/><knob 1=\"5\"/>"));
    auto* before = dynamic_cast<CKnob*>(face().knobs[0]);
    auto* after = dynamic_cast<CKnob*>(face().knobs[1]);
    auto* duplicate = dynamic_cast<CKnob*>(face().knobs[2]);
    ASSERT_TRUE(before && after && duplicate);
    // Image 3 is defined only after this knob, so its lookup finds nothing.
    EXPECT_FALSE(before->getImage().isValid());
    EXPECT_EQ(after->getImage().getHeight(), 64);
    EXPECT_EQ(duplicate->getImage().getWidth(), 10) << "the first image named 5 wins";
    // Both images named 5 stay in the list, and the lookup returns the first.
    EXPECT_EQ(face().layoutImages.size(), 3);
    EXPECT_EQ(face().findImage(5).getWidth(), 10);
    EXPECT_FALSE(face().findImage(4).isValid());
}

TEST_F(FaceTest, ImageIdsAreTheLeadingNumberOfTheElementName)
{
    // The names 12, x7 and 9abc give the ids 12, 0 and 9: a name without leading digits reads as
    // 0.
    build(playerLayout("<Images>" + imageElement("12", 3, 3) + imageElement("x7", 4, 4) +
                       imageElement("9abc", 5, 5) + "</Images>"));
    EXPECT_EQ(face().findImage(12).getWidth(), 3);
    EXPECT_EQ(face().findImage(0).getWidth(), 4);
    EXPECT_EQ(face().findImage(9).getWidth(), 5);
    // The image keeps its element name under the property path.
    EXPECT_EQ(property(*face().findImage(12).getProperties(), "path"), "12");
}

TEST_F(FaceTest, ImagesThatDoNotDecodeAreSkipped)
{
    // 4 + full stop + four characters decode to three bytes, which are no picture; without the
    // count the text decodes to nothing; both are skipped and the rest is read.
    build(playerLayout("<Images><1>4.ABCD</1><2>ABCD</2>" + imageElement("3", 6, 6) + "</Images><label/>"));
    // Only image 3 is kept, the label after the images is still created, and no message is shown.
    EXPECT_EQ(face().layoutImages.size(), 1);
    EXPECT_EQ(face().findImage(3).getWidth(), 6);
    EXPECT_EQ(face().labels.size(), 1);
    EXPECT_TRUE(messageBox.shown.empty());
}

TEST_F(FaceTest, ControlsWithoutSizeAre50By50WhateverTheirPicture)
{
    // Pictures of 64 x 30 and 80 x 16 do not change the control size; only x and y come from the
    // layout, a negative x included.
    build(playerLayout(
        "<Images>" + imageElement("1", 64, 30) + imageElement("2", 80, 16) +
        "</Images><meter 1=\"1\" x=\"5\" y=\"6\"/><knob 1=\"1\"/><button 1=\"2\"/><label x=\"-4\"/>"));
    EXPECT_EQ(control(0).getBounds(), juce::Rectangle<int>(5, 6, 50, 50));
    EXPECT_EQ(control(1).getBounds(), juce::Rectangle<int>(0, 0, 50, 50));
    EXPECT_EQ(control(2).getBounds(), juce::Rectangle<int>(0, 0, 50, 50));
    EXPECT_EQ(control(3).getBounds(), juce::Rectangle<int>(-4, 0, 50, 50));
    EXPECT_EQ(dynamic_cast<RLevelMeter&>(control(0)).getImage().getWidth(), 64)
        << "the picture keeps its size";
}

TEST_F(FaceTest, KeyboardKeyRangeIsClampedToMidiNotes)
{
    struct Case
    {
        const char* range;
        int lowest;
        int highest;
    };
    // Each range is read as two numbers, clamped to 0..127 and put in order, e.g. -5,200 gives 0
    // and 127 and 95,36 gives 36 and 95; the raw text, spaces included, is kept as attribute 4.
    const Case cases[] = {{"36,95", 36, 95}, {"-5,200", 0, 127}, {" 48 , 60", 48, 60}, {"95,36", 36, 95}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        build(playerLayout(std::string("<keyboard 4=\"") + c.range + "\"/>"));
        auto& keyboard = *face().keyboards[0];
        EXPECT_EQ(keyboard.getRangeStart(), c.lowest);
        EXPECT_EQ(keyboard.getRangeEnd(), c.highest);
        EXPECT_EQ(property(keyboard.getProperties(), "4"), c.range);
    }
    // Without attribute 4 the full 0..127 range is used and no property 4 is stored.
    build(playerLayout("<keyboard/>"));
    EXPECT_EQ(face().keyboards[0]->getRangeStart(), 0);
    EXPECT_EQ(face().keyboards[0]->getRangeEnd(), 127);
    EXPECT_FALSE(face().keyboards[0]->getProperties().contains("4"));
}

TEST_F(FaceTest, KeyboardChannelAndNoteNamesComeFromTheLayout)
{
    struct Case
    {
        const char* attributes;
        int channel;
        bool noteNames;
    };
    // Attribute 2 sets the channel, clamped to 1..16 (20 gives 16, 0 gives 1, absent gives 1);
    // attribute 3 turns note names on for yes or 1 and leaves them off for no or when absent.
    const Case cases[] = {{"", 1, false},
                          {"2=\"20\"", 16, false},
                          {"2=\"5\" 3=\"yes\"", 5, true},
                          {"2=\"0\" 3=\"1\"", 1, true},
                          {"3=\"no\"", 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        build(playerLayout(std::string("<keyboard ") + c.attributes + "/>"));
        auto& keyboard = *face().keyboards[0];
        EXPECT_EQ(keyboard.getMidiChannel(), c.channel);
        EXPECT_EQ(keyboard.getShowNoteNames(), c.noteNames);
        // Note 60 shows text only when note names are on, and note 61 never does.
        EXPECT_EQ(keyboard.getWhiteNoteText(60).isNotEmpty(), c.noteNames);
        EXPECT_TRUE(keyboard.getWhiteNoteText(61).isEmpty());
    }
}

TEST_F(FaceTest, LabelFontHeightAndPlacement)
{
    struct Case
    {
        const char* attributes;
        float fontHeight;
        int justification;
    };
    // Attribute 7 sets the font height, default 12; in these cases 0 becomes 0.1 and 99999 becomes
    // 10000. Attribute 5 gives the justification flags, default 0, and is also stored as a number.
    const Case cases[] = {{"", 12.0f, 0},
                          {"7=\"0\"", 0.1f, 0},
                          {"7=\"30.5\" 5=\"36\"", 30.5f, 36},
                          {"7=\"99999\" 5=\"33\"", 10000.0f, 33}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        build(playerLayout(std::string("<label 8=\"Hello\" ") + c.attributes + "/>"));
        auto& label = *face().labels[0];
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), c.fontHeight);
        EXPECT_EQ(label.getJustificationType().getFlags(), c.justification);
        EXPECT_EQ(label.getText(), "Hello");
        EXPECT_EQ(static_cast<int>(label.getProperties()["5"]), c.justification);
        // Attribute 6 is stored as <Sans-Serif> although no case sets it.
        EXPECT_EQ(property(label.getProperties(), "6"), "<Sans-Serif>");
    }
}

TEST_F(FaceTest, TargetIdsAreStoredAsNumbersOrNegativeTextsOrWebLinks)
{
    struct Case
    {
        const char* attribute;
        const char* stored; // "<absent>" when nothing is stored
        bool isText;
    };
    const Case cases[] = {{"", "<absent>", false},
                          {"2=\"7\"", "7", false},
                          {"2=\"-3\"", "-3", true},
                          {"2=\"-1 https://example.invalid\"", "-1 https://example.invalid", true},
                          // A web link would read as 0: a button keeps it as the address it opens.
                          {"2=\"https://x.invalid\"", "https://x.invalid", true},
                          {"2=\"HTTP://x.invalid/a?b=c\"", "HTTP://x.invalid/a?b=c", true},
                          {"2=\"javascript:alert(1)\"", "0", false},
                          {"2=\"ftp://x.invalid\"", "0", false},
                          {"2=\"12abc\"", "12", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        build(playerLayout(std::string("<label ") + c.attribute + "/>"));
        const auto& set = properties(0);
        EXPECT_EQ(property(set, "2"), c.stored);
        // The type can only be checked when something was stored.
        if (set.contains("2"))
        {
            EXPECT_EQ(set["2"].isString(), c.isText);
        }
    }
}

TEST_F(FaceTest, ButtonNotesAndGroupMasks)
{
    struct Case
    {
        const char* attributes;
        const char* note;
        const char* mask;
    };
    // Attribute 10 is stored only when given, and 0 or a non-number becomes 60; attribute 9 is
    // dropped when -1 and otherwise kept digit for digit, so a 30-digit value survives.
    const Case cases[] = {
        {"", "<absent>", "<absent>"},
        {"10=\"72\" 9=\"5\"", "72", "5"},
        {"10=\"0\" 9=\"-1\"", "60", "<absent>"},
        {"10=\"abc\" 9=\"123456789012345678901234567890\"", "60", "123456789012345678901234567890"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        build(playerLayout(std::string("<button 2=\"10\" ") + c.attributes + "/>"));
        EXPECT_EQ(property(properties(0), "10"), c.note);
        EXPECT_EQ(property(properties(0), "9"), c.mask);
    }
}

TEST_F(FaceTest, ImageButtonShowsItsPictureOrTheBuiltInOne)
{
    // Image 2 is 40 x 12 and image 7 is never defined; the third button has no image attribute, so
    // it becomes a TextButton.
    build(playerLayout("<Images>" + imageElement("2", 40, 12) +
                       "</Images><button 1=\"2\"/><button 1=\"7\"/><button 8=\"Go\" 3=\"1\"/>"));
    auto* own = dynamic_cast<juce::ImageButton*>(face().buttons[0]);
    auto* fallback = dynamic_cast<juce::ImageButton*>(face().buttons[1]);
    auto* text = dynamic_cast<juce::TextButton*>(face().buttons[2]);
    ASSERT_TRUE(own && fallback && text);
    // The normal image is half the picture's width (20 of 40) at the full height.
    EXPECT_EQ(own->getNormalImage().getWidth(), 20);
    EXPECT_EQ(own->getNormalImage().getHeight(), 12);
    EXPECT_EQ(fallback->getNormalImage().getWidth(), 17) << "half of the 34 x 17 built-in picture";
    EXPECT_EQ(fallback->getDownImage().getHeight(), 17);
    // The undefined id 7 is still stored as attribute 1.
    EXPECT_EQ(static_cast<int>(fallback->getProperties()["1"]), 7);
    EXPECT_EQ(text->getButtonText(), "Go");
    // Attribute 3 = 1 makes the text button a toggle, and a text button stores no attribute 1.
    EXPECT_TRUE(text->getClickingTogglesState());
    EXPECT_FALSE(text->getProperties().contains("1"));
}

TEST_F(FaceTest, ComboItemsFollowTheTargetId)
{
    struct Case
    {
        const char* target;
        int items;
        const char* first;
        const char* last;
    };
    // Each target id picks a fixed item list, and unknown ids such as 7 or -2 leave the combo
    // empty; the last item's id equals the item count.
    const Case cases[] = {{"1", 3, "Low", "High"},
                          {"2", 3, "Normal", "Strong"},
                          {"3", 3, "Poly", "Legato"},
                          {"4", 5, "Triangle", "Exponent"},
                          {"5", 4, "None", "Pan"},
                          {"6", 4, "None", "Velocity"},
                          {"100", 6, "Always", "Manual"},
                          {"101", 4, "Stack", "Total Random"},
                          {"102", 16, "1", "16"},
                          {"7", 0, "", ""},
                          {"-2", 0, "", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        build(playerLayout(std::string("<Combo 2=\"") + c.target + "\"/>"));
        auto& combo = *face().combos[0];
        ASSERT_EQ(combo.getNumItems(), c.items);
        if (c.items == 0)
            continue;
        EXPECT_EQ(combo.getItemText(0), c.first);
        EXPECT_EQ(combo.getItemText(c.items - 1), c.last);
        EXPECT_EQ(combo.getItemId(c.items - 1), c.items);
    }
}

TEST_F(FaceTest, ColoursAreSetAndKeptAsText)
{
    // An eight-digit hex value and one with a leading # are both applied as ARGB colours, and the
    // empty value is skipped.
    build(playerLayout("<label 16777957=\"66dfc4c4\" 16782198=\"\"/><Combo 16780644=\"#00112233\"/>"
                       "<keyboard 16797796=\"ff102030\"/>"));
    EXPECT_EQ(control(0).findColour(juce::Label::textColourId), juce::Colour(0x66dfc4c4));
    EXPECT_EQ(property(properties(0), "16777957"), "66dfc4c4");
    EXPECT_FALSE(properties(0).contains("16782198")) << "an empty colour is ignored";
    EXPECT_EQ(control(1).findColour(juce::ComboBox::buttonColourId), juce::Colour(0x00112233));
    EXPECT_EQ(property(properties(1), "16780644"), "112233") << "written back without leading zeros";
    EXPECT_EQ(control(2).findColour(juce::MidiKeyboardComponent::whiteNoteColourId),
              juce::Colour(0xff102030));
}

TEST_F(FaceTest, EveryControlKeepsTheCommonProperties)
{
    // Four controls of three kinds must all receive the same values for attributes 3, 6, 7 and 8.
    build(playerLayout("<meter/><meter 1=\"4\"/><knob/><fader 1=\"2\"/>"));
    for (int i = 0; i < face().components.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(property(properties(i), "3"), "0");
        EXPECT_EQ(property(properties(i), "6"), "<Sans-Serif>");
        EXPECT_DOUBLE_EQ(static_cast<double>(properties(i)["7"]), 12.0);
        EXPECT_EQ(property(properties(i), "8"), "");
    }
    EXPECT_EQ(property(properties(0), "1"), "-1") << "a meter without an image keeps -1";
    EXPECT_EQ(property(properties(1), "1"), "4");
    EXPECT_FALSE(properties(2).contains("1")) << "plain sliders carry no image id";
    EXPECT_EQ(property(properties(3), "1"), "2");
    EXPECT_EQ(face().meters[1]->getImage().getWidth(), 2)
        << "a meter without its image shows the built-in one";
}

TEST_F(FaceTest, DefaultLayoutBuildsItsTwelveControls)
{
    // The bundled layout must load without a message at 593 x 242 and give twelve controls in the
    // order checked below.
    build(resources::defaultLayoutXml);
    EXPECT_TRUE(messageBox.shown.empty());
    EXPECT_EQ(face().getWidth(), 593);
    EXPECT_EQ(face().getHeight(), 242);
    ASSERT_EQ(face().components.size(), 12);
    EXPECT_EQ(face().labels.size(), 2);
    EXPECT_EQ(face().keyboards.size(), 1);
    EXPECT_EQ(face().knobs.size(), 6);
    EXPECT_EQ(face().buttons.size(), 1);
    EXPECT_EQ(face().meters.size(), 2);
    EXPECT_TRUE(is<juce::Label>(control(0)) && is<juce::Label>(control(1)));
    EXPECT_TRUE(is<CPlayerKeyboard>(control(2)));
    // All six knobs of the default layout are plain Sliders, none a CKnob.
    for (int i = 3; i < 9; ++i)
        EXPECT_TRUE(is<juce::Slider>(control(i)) && !is<CKnob>(control(i)));
    EXPECT_TRUE(is<juce::ImageButton>(control(9)));
    EXPECT_TRUE(is<RLevelMeter>(control(10)) && is<RLevelMeter>(control(11)));
    EXPECT_EQ(control(9).getBounds(), juce::Rectangle<int>(471, 82, 24, 22));
    // The background picture has the same size as the face.
    EXPECT_EQ(face().getBackgroundImage().getWidth(), 593);
    EXPECT_EQ(face().getBackgroundImage().getHeight(), 242);
}

TEST_F(FaceTest, RebuildingLeavesNothingOfTheEarlierLayout)
{
    build(resources::defaultLayoutXml);
    // A SafePointer becomes null when its component is deleted, so this shows that the rebuild
    // destroyed the old knob rather than only removing it.
    juce::Component::SafePointer<juce::Component> oldKnob(face().knobs[0]);
    instrument.layoutXml = playerLayout("<label/>");
    face().loadLayout();
    EXPECT_EQ(oldKnob.getComponent(), nullptr);
    // Only the new layout's label remains as a child, and the typed lists are emptied.
    EXPECT_EQ(face().getNumChildComponents(), 1);
    EXPECT_TRUE(face().knobs.isEmpty());
    EXPECT_TRUE(face().meters.isEmpty());
}

TEST_F(FaceTest, FacePictureThatDoesNotDecodeLeavesTheFaceGrey)
{
    // Thirteen bytes of text that no image format decodes.
    juce::MemoryBlock notAPicture("not a picture", 13);
    build(playerLayout("<label/>", 40, 30), notAPicture);
    EXPECT_FALSE(face().getBackgroundImage().isValid());
    const juce::Image snapshot = face().createComponentSnapshot(face().getLocalBounds(), true, 1.0f);
    // With no valid background, the bottom-right pixel of the 40 x 30 face is face::lightGrey.
    EXPECT_EQ(snapshot.getPixelAt(39, 29), face::lightGrey);
}

TEST_F(FaceTest, EditorHearsTheControlsAndTheKeyboardState)
{
    build(playerLayout("<knob/><Combo 2=\"1\"/><button/><fader 1=\"1\"/><keyboard 2=\"3\"/>"));
    // Three changes notify synchronously and one note goes through the shared keyboard state; the
    // last change sends no notification and must not be counted.
    face().knobs[0]->setValue(0.5, juce::sendNotificationSync);
    face().combos[0]->setSelectedItemIndex(1, juce::sendNotificationSync);
    face().buttons[0]->setToggleState(true, juce::sendNotificationSync);
    face().keyboardState.noteOn(3, 64, 0.5f);
    face().knobs[0]->setValue(0.25, juce::dontSendNotification);
    // One slider change, not two, shows that the dontSendNotification call reached no listener.
    EXPECT_EQ(editor.sliderChanges, 1);
    EXPECT_EQ(editor.comboChanges, 1);
    EXPECT_EQ(editor.buttonClicks, 1);
    ASSERT_EQ(editor.notesOn.size(), 1u);
    // The editor receives the note with the channel and note number given to the keyboard state.
    EXPECT_EQ(editor.notesOn[0], std::make_pair(3, 64));
}

TEST_F(FaceTest, WithoutAnEditorControlsAreCreatedUnconnected)
{
    instrument.layoutXml = resources::defaultLayoutXml;
    // With a null editor, loading still builds all twelve controls, and moving a knob or playing a
    // note must work without any listener.
    CPlayerGUI unconnected(instrument, nullptr, messageBox);
    unconnected.loadLayout();
    EXPECT_EQ(unconnected.components.size(), 12);
    unconnected.knobs[0]->setValue(0.7);
    unconnected.keyboardState.noteOn(1, 60, 1.0f);
    EXPECT_TRUE(unconnected.keyboardState.isNoteOn(1, 60));
}
