// Renders whole faces to pictures as a user would see them: the built-in face (also with the
// value bubble of a knob being turned), the demo instrument's face, a layout with every kind of
// control, and the busy overlay, at scale 1 and 2. The pictures are written to the build tree's
// tests/face/snapshots/ for people to look at; the tests check what matters in them.

#include "FaceFixture.h"

#include "editor/ValueText.h"
#include "face/BuiltInPictures.h"
#include "face/CLoadingComponent.h"
#include "face/CLookAndFeel.h"
#include "face/FaceConfig.h"
#include "files/InstrumentFile.h"

namespace
{
void save(const juce::Image& picture, const char* name)
{
    const juce::File folder(VORNEL_FACE_SNAPSHOTS);
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, out));
}

// Gives the face what the editor would: names in the labels, values on the controls, a chord on
// the keyboard and levels on the meters.
void bringToLife(CPlayerGUI& face, const juce::String& instrumentName, const juce::String& groupName)
{
    for (auto* label : face.labels)
    {
        const int target = label->getProperties()["2"];
        if (target == 1)
            label->setText(instrumentName, juce::dontSendNotification);
        else if (target == 2)
            label->setText(groupName, juce::dontSendNotification);
        else if (target == 3)
            label->setText(groupName + " ", juce::dontSendNotification);
        // The editor marks the labels that open the instrument and group lists.
        if (target == 1 || target == 2)
            label->getProperties().set(face::opensMenuProperty, true);
    }
    double value = 0.15;
    for (auto* knob : face.knobs)
    {
        knob->setValue(value, juce::dontSendNotification);
        value = std::fmod(value + 0.23, 1.0);
    }
    for (auto* combo : face.combos)
        combo->setSelectedItemIndex(0, juce::dontSendNotification);
    for (auto* fader : face.faders)
        fader->setValue(0.7f);
    for (const int note : {48, 60, 64, 67})
        face.keyboardState.noteOn(1, note, 0.8f);
    float level = -4.0f;
    for (auto* meter : face.meters)
    {
        for (int tick = 0; tick < 40; ++tick)
            meter->fall();
        meter->pushLevel(level);
        level -= 5.0f;
    }
}

// Looks are the plug-in's own while a snapshot test runs.
class SnapshotTest : public FaceTest
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    void TearDown() override
    {
        playerFace.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    CLookAndFeel look;
};
} // namespace

TEST_F(SnapshotTest, DefaultFace)
{
    instrument.name = "Vornel";
    playerFace = std::make_unique<CPlayerGUI>(instrument, &editor, messageBox);
    playerFace->loadLayout();
    bringToLife(face(), "Grand Piano Concert", "Sustain Pedal Down");
    const juce::Image picture = face().createComponentSnapshot(face().getLocalBounds(), true, 1.0f);
    save(picture, "default-face.png");
    save(face().createComponentSnapshot(face().getLocalBounds(), true, 2.0f), "default-face@2x.png");

    EXPECT_EQ(picture.getWidth(), 593);
    EXPECT_EQ(picture.getHeight(), 242);
    // Where no control lies, the face picture shows as it is.
    const juce::Image background = face::defaultFaceImage();
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{300, 20}, std::pair{20, 150}, std::pair{590, 239}})
        EXPECT_EQ(picture.getPixelAt(x, y), background.getPixelAt(x, y)) << x << ", " << y;
    const juce::Rectangle<int> knobs[] = {{75, 123, 40, 40},  {148, 124, 40, 40}, {222, 123, 40, 40},
                                          {309, 124, 40, 40}, {393, 124, 40, 40}, {477, 124, 40, 40}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(face().knobs[i]->getBounds(), knobs[i]);
    EXPECT_EQ(face().keyboards[0]->getBounds(), juce::Rectangle<int>(9, 180, 574, 60));
    EXPECT_NE(picture.getPixelAt(580, 235), background.getPixelAt(580, 235)) << "keys to the right end";

    // The volume knob being turned: its value beside it, in the face's colours.
    editor.valueText = [](const juce::Component& control)
    {
        const auto* knob = dynamic_cast<const juce::Slider*>(&control);
        return knob != nullptr ? editor::knobValueText(control.getProperties()["2"], knob->getValue(), 2)
                               : juce::String();
    };
    juce::Slider& volume = *face().knobs[4];
    volume.setValue(0.6667, juce::dontSendNotification);
    face().getBubbleTracker().mouseEnter(mouseAt(volume, {20.0f, 20.0f}));
    EXPECT_EQ(face().getValueBubble().getText(), "-6.0 dB");
    const juce::Image touched = face().createComponentSnapshot(face().getLocalBounds(), true, 1.0f);
    save(touched, "default-face-bubble.png");
    save(face().createComponentSnapshot(face().getLocalBounds(), true, 2.0f), "default-face-bubble@2x.png");
    const juce::Point<int> inBubble = face().getValueBubble().getBounds().getCentre();
    EXPECT_NE(touched.getPixelAt(inBubble.x, inBubble.y), picture.getPixelAt(inBubble.x, inBubble.y));
}

TEST_F(SnapshotTest, BusyOverlay)
{
    CLoadingComponent overlay;
    overlay.setSize(593, 242);
    overlay.progress = 0.4;
    // The bar takes its value from the overlay's on its own timer.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    const juce::Image picture = overlay.createComponentSnapshot(overlay.getLocalBounds(), true, 1.0f);
    save(picture, "busy-overlay.png");
    save(overlay.createComponentSnapshot(overlay.getLocalBounds(), true, 2.0f), "busy-overlay@2x.png");
    EXPECT_EQ(picture.getPixelAt(5, 5), juce::Colour(0xffd3d3d3));
}

TEST_F(SnapshotTest, DemoInstrumentFace)
{
    ASSERT_TRUE(loadInstrumentFile(instrument, VORNEL_DEMO_INSTRUMENT));
    playerFace = std::make_unique<CPlayerGUI>(instrument, &editor, messageBox);
    playerFace->loadLayout();
    EXPECT_TRUE(messageBox.shown.empty());
    bringToLife(face(), juce::String::fromUTF8(instrument.name.c_str()), "Soft Keys");
    const juce::Image picture = face().createComponentSnapshot(face().getLocalBounds(), true, 1.0f);
    save(picture, "demo-face.png");
    const juce::Image doubled = face().createComponentSnapshot(face().getLocalBounds(), true, 2.0f);
    save(doubled, "demo-face@2x.png");

    // The demo shows every kind of control over a picture of its own, drawn with twice the
    // layout's pixels so that it stays sharp at scale 2.
    EXPECT_EQ(face().getBackgroundImage().getWidth(), face().getWidth() * 2);
    EXPECT_EQ(face().getBackgroundImage().getHeight(), face().getHeight() * 2);
    EXPECT_FALSE(face().labels.isEmpty());
    EXPECT_EQ(face().keyboards.size(), 1);
    EXPECT_FALSE(face().combos.isEmpty());
    EXPECT_EQ(face().faders.size(), 1);
    EXPECT_GE(face().meters.size(), 2);
    // Filmstrip knobs and picture buttons in the face's style: no stock light-grey button.
    const auto all = [](auto& list, auto predicate)
    { return std::all_of(list.begin(), list.end(), predicate); };
    EXPECT_TRUE(all(face().knobs,
                    [](auto* k)
                    {
                        auto* filmstrip = dynamic_cast<CKnob*>(k);
                        return filmstrip != nullptr && filmstrip->getNumFrames() > 1;
                    }))
        << "every knob a filmstrip that found its picture";
    EXPECT_TRUE(all(face().buttons, [](auto* b) { return dynamic_cast<juce::ImageButton*>(b) != nullptr; }));
    // The envelope acts on both groups; one knob follows the modulation wheel.
    const auto targetOf = [](const juce::Component* c) { return static_cast<int>(c->getProperties()["2"]); };
    for (auto* knob : face().knobs)
    {
        if (targetOf(knob) >= 101 && targetOf(knob) <= 104)
        {
            EXPECT_EQ(knob->getProperties()["9"].toString(), "3") << targetOf(knob);
        }
    }
    EXPECT_TRUE(
        std::any_of(face().knobs.begin(), face().knobs.end(), [&](auto* k) { return targetOf(k) == 201; }));
    EXPECT_TRUE(face().faders[0]->getImage().isValid());
    EXPECT_EQ(doubled.getWidth(), picture.getWidth() * 2);
}

TEST_F(SnapshotTest, EveryKindOfControlAtScaleOneAndTwo)
{
    juce::Image strip(juce::Image::ARGB, 24, 24 * 8, true);
    for (int frame = 0; frame < 8; ++frame)
        strip.clear({0, frame * 24, 24, 24},
                    juce::Colour::fromHSV(static_cast<float>(frame) / 8.0f, 0.8f, 0.9f, 1.0f));
    juce::MemoryOutputStream knobPng;
    juce::PNGImageFormat().writeImageToStream(strip, knobPng);
    const std::string layout = playerLayout(
        "<Images><1>" + knobPng.getMemoryBlock().toBase64Encoding().toStdString() + "</1>" +
            imageElement("2", 20, 12, juce::Colours::orange) + imageElement("3", 10, 50, juce::Colours::red) +
            imageElement("4", 40, 20, juce::Colours::green) +
            "</Images>"
            "<label x=\"10\" y=\"10\" width=\"200\" height=\"24\" 8=\"Every kind of control\" 7=\"18\" "
            "16777957=\"ff202020\"/>"
            "<knob x=\"10\" y=\"50\" width=\"24\" height=\"24\" 1=\"1\"/>"
            "<knob x=\"50\" y=\"44\" width=\"40\" height=\"40\" 16782197=\"ff3060a0\"/>"
            "<Combo x=\"100\" y=\"50\" width=\"120\" height=\"22\" 2=\"3\"/>"
            "<Button x=\"230\" y=\"50\" width=\"60\" height=\"22\" 8=\"Text\"/>"
            "<Button x=\"300\" y=\"50\" width=\"30\" height=\"30\" 1=\"4\"/>"
            "<fader x=\"340\" y=\"20\" width=\"20\" height=\"100\" 1=\"2\"/>"
            "<meter x=\"370\" y=\"20\" width=\"10\" height=\"50\" 1=\"3\"/>"
            "<meter x=\"385\" y=\"20\" width=\"10\" height=\"50\"/>"
            "<keyboard x=\"10\" y=\"130\" width=\"380\" height=\"60\" 4=\"48,72\" 3=\"1\"/>",
        400, 200);
    build(layout, pngBytes(400, 200, juce::Colour(0xffc8c0b0)));
    ASSERT_EQ(face().components.size(), 10);
    RLevelMeter& meter = *face().meters[0];
    for (int tick = 0; tick < 6; ++tick)
        meter.fall(); // -6 dB
    face().combos[0]->setSelectedItemIndex(1, juce::dontSendNotification);
    face().keyboardState.noteOn(1, 60, 1.0f);

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image picture = face().createComponentSnapshot(face().getLocalBounds(), true, scale);
        save(picture, scale == 1.0f ? "every-control.png" : "every-control@2x.png");
        const auto at = [&](float x, float y)
        { return picture.getPixelAt(juce::roundToInt(x * scale), juce::roundToInt(y * scale)); };
        EXPECT_EQ(picture.getWidth(), juce::roundToInt(400 * scale));
        EXPECT_EQ(at(395, 195), juce::Colour(0xffc8c0b0)) << "the face picture behind the controls";
        // The meter at -6 dB: its top 20 % shows the face, the rest its picture.
        EXPECT_EQ(at(375, 25), juce::Colour(0xffc8c0b0));
        EXPECT_EQ(at(375, 33), juce::Colours::red);
        EXPECT_EQ(at(375, 68), juce::Colours::red);
        // The fader's handle at the top, the filmstrip knob's first frame.
        EXPECT_EQ(at(350, 25), juce::Colours::orange);
        EXPECT_EQ(at(350, 60), juce::Colour(0xffc8c0b0));
        EXPECT_EQ(at(22, 62), strip.getPixelAt(12, 12));
        // The image button shows its left half, centred in its bounds.
        EXPECT_EQ(at(315, 65), juce::Colours::green);
    }
}
