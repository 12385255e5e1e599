/*
 * Builds the demo instrument's face from one list of controls. demoControls describes each
 * control's kind, box, attributes and caption. layoutText turns the list into layout text, with
 * every control picture embedded as base64 PNG. drawPicture paints the matching face picture from
 * the same list. Because both outputs come from the one list, a control moved or added in
 * demoControls moves in the picture and the layout together. The picture is painted at twice the
 * layout size under a scale transform, so drawFace works in layout units throughout.
 */
#include "DemoFace.h"

#include "Drawing.h"

#include <vector>

namespace facegen
{
namespace
{
// The layout size, in the same units as every control's box. The picture is this size times
// pictureScale.
constexpr int faceWidth = 852;
constexpr int faceHeight = 334;
// The face picture has twice the layout's pixels, so that it is as sharp as the text on a screen
// that shows the face at twice its size; the face draws it scaled to the layout's size.
constexpr int pictureScale = 2;

// Image ids of the layout's pictures.
constexpr int knobImage = 1;
// These ids must stay distinct. layoutText tags each embedded picture with its id, and controls
// refer to a picture through their "1" attribute.
constexpr int faderImage = 2;
constexpr int meterImage = 3;
constexpr int previousImage = 4;
constexpr int nextImage = 5;
constexpr int lampImage = 6;
constexpr int narrowButtonImage = 7;
constexpr int wideButtonImage = 8;

// makeKnobFilmstrip uses this size, and the knob controls use the same size, so one frame fills a
// knob exactly.
constexpr int knobSize = 48;
constexpr int knobFrames = 64;
// pictureButton picks its overlay by comparing a button's width with narrowButtonWidth, so each
// button width needs an overlay of the same width.
constexpr int narrowButtonWidth = 64;
constexpr int wideButtonWidth = 88;
constexpr int buttonHeight = 22;

// Both groups of the demo: its envelope knobs act on the keys and the plucks alike.
const juce::String bothGroups = "3";

// One control as both the layout writer and the painter see it. kind becomes the XML element name,
// bounds becomes x, y, width and height, and the attributes are copied as they stand.
struct Control
{
    juce::String kind;
    juce::Rectangle<int> bounds;
    juce::StringPairArray attributes;
    juce::String caption; // drawn on the face picture under, above or on the control
    // juce::Colour defaults to transparent black. drawFace draws a body only when this colour is
    // not transparent, so buttons made with control() get none.
    juce::Colour body{};  // picture buttons: the colour of the body the face picture draws
};

Control control(const juce::String& kind, int x, int y, int w, int h,
                std::initializer_list<std::pair<const char*, juce::String>> attributes,
                const juce::String& caption = {})
{
    // body is left at its transparent default here.
    Control c{kind, {x, y, w, h}, {}, caption};
    // StringPairArray::set replaces an existing key, so a repeated name keeps its last value.
    for (const auto& [name, value] : attributes)
        c.attributes.set(name, value);
    return c;
}

// A picture button: the face picture draws its body and caption, the button only its pressed look.
Control pictureButton(int x, int y, int width,
                      std::initializer_list<std::pair<const char*, juce::String>> attributes,
                      const juce::String& caption, juce::Colour body = juce::Colour(0xff3d4147))
{
    Control c = control("Button", x, y, width, buttonHeight, attributes, caption);
    // Width 64 gets the narrow overlay. Any other width, not only 88, gets the wide one.
    c.attributes.set("1", juce::String(width == narrowButtonWidth ? narrowButtonImage : wideButtonImage));
    c.body = body;
    return c;
}

const juce::String white = "ffffffff";
const juce::String amber = "ffe39a3b";

// Controls appear in the layout in the order they are pushed here.
std::vector<Control> demoControls()
{
    std::vector<Control> controls;
    // The display: instrument name, current group, active groups, and the buttons beside them.
    controls.push_back(
        control("Label", 104, 62, 400, 26,
                {{"2", "1"}, {"5", "33"}, {"6", "DejaVu Sans"}, {"7", "19"}, {"16777957", white}}));
    controls.push_back(
        control("Label", 104, 92, 200, 22, {{"2", "2"}, {"5", "33"}, {"7", "13"}, {"16777957", white}}));
    controls.push_back(
        control("Label", 366, 92, 160, 22, {{"2", "3"}, {"5", "34"}, {"7", "11"}, {"16777957", amber}}));
    // The arrow buttons use control(), so they carry no body and nothing is painted behind them.
    // Their pictures hold both the normal and the pressed look.
    controls.push_back(control("Button", 308, 92, 24, 22, {{"1", juce::String(previousImage)}, {"2", "6"}}));
    controls.push_back(control("Button", 334, 92, 24, 22, {{"1", juce::String(nextImage)}, {"2", "7"}}));
    controls.push_back(pictureButton(542, 64, narrowButtonWidth, {{"2", "8"}}, "INFO"));
    controls.push_back(
        pictureButton(542, 92, narrowButtonWidth, {{"2", "9"}}, "PANIC", juce::Colour(0xff8c2a22)));

    // Key switches: note buttons that play the demo's switch keys and light up when the host does.
    controls.push_back(pictureButton(644, 66, wideButtonWidth, {{"2", "10"}, {"10", "24"}}, "KEYS"));
    controls.push_back(pictureButton(644, 94, wideButtonWidth, {{"2", "10"}, {"10", "26"}}, "PLUCK"));

    // Envelope of both groups, on filmstrip knobs.
    const char* envelope[][2] = {{"101", "ATTACK"}, {"102", "DECAY"}, {"103", "SUSTAIN"}, {"104", "RELEASE"}};
    // The envelope knobs sit at x 44, 116, 188 and 260, 72 apart. The last ends at 308, inside the
    // ENVELOPE frame that drawFace draws from 20 to 320.
    for (int i = 0; i < 4; ++i)
        controls.push_back(control("knob", 44 + i * 72, 156, knobSize, knobSize,
                                   {{"1", juce::String(knobImage)}, {"2", envelope[i][0]}, {"9", bothGroups}},
                                   envelope[i][1]));

    // Instrument settings, and the modulation wheel, which the demo turns into vibrato.
    const char* sound[][2] = {{"1", "GLIDE"}, {"6", "REVERB"}, {"3", "PAN"}, {"201", "VIBRATO"}};
    // The sound knobs sit at x 348, 418, 488 and 558. The last ends at 606, inside the SOUND frame
    // from 328 to 616.
    for (int i = 0; i < 4; ++i)
        controls.push_back(control("knob", 348 + i * 70, 156, knobSize, knobSize,
                                   {{"1", juce::String(knobImage)}, {"2", sound[i][0]}}, sound[i][1]));

    // Playing modes.
    const juce::String comboColours[][2] = {{"16779876", "ffe8e6e1"},
                                            {"16780388", "ff050607"},
                                            {"16780644", "00000000"},
                                            {"16780900", "ffe39a3b"},
                                            {"16780132", "ff16181b"}};
    const char* combos[][2] = {{"3", "VOICES"}, {"1", "QUALITY"}, {"101", "SAMPLES"}};
    for (int i = 0; i < 3; ++i)
    {
        // The combos sit at y 150, 182 and 214, each 18 tall. Each gets the same five colour
        // attributes after its own.
        Control c = control("Combo", 640, 150 + i * 32, 96, 18, {{"2", combos[i][0]}}, combos[i][1]);
        for (const auto& colour : comboColours)
            c.attributes.set(colour[0], colour[1]);
        controls.push_back(c);
    }

    // Output: volume fader, left and right meters, and a lamp that glows with the left side.
    controls.push_back(
        control("fader", 766, 60, 28, 150, {{"1", juce::String(faderImage)}, {"2", "2"}}, "VOLUME"));
    // Both bar meters share one picture and differ only in their "2" attribute.
    controls.push_back(control("meter", 806, 64, 8, 132, {{"1", juce::String(meterImage)}, {"2", "33"}}));
    controls.push_back(control("meter", 818, 64, 8, 132, {{"1", juce::String(meterImage)}, {"2", "34"}}));
    // The lamp shares the left meter's "2" value. Its "3" attribute is what drawFace uses to tell
    // it apart from the bar meters.
    controls.push_back(
        control("meter", 808, 202, 16, 16, {{"1", juce::String(lampImage)}, {"2", "33"}, {"3", "1"}}));

    // The keyboard, from C1 (the key switches) up, with note names.
    controls.push_back(control(
        "keyboard", 12, 250, 828, 76,
        {{"2", "1"}, {"3", "1"}, {"4", "24,107"}, {"16797799", "5ae39a3b"}, {"16797798", "ff3a3a3a"}}));
    return controls;
}

// Encodes the image as base64 PNG text, split over lines for the layout document.
juce::String encodedPng(const juce::Image& image)
{
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat().writeImageToStream(image, bytes);
    // JUCE writes the byte count, a full stop, and then the base64 text.
    juce::String text = bytes.getMemoryBlock().toBase64Encoding();
    // Line breaks may stand anywhere after the full stop: keep the document readable.
    juce::String wrapped;
    // Everything up to and including the first full stop stays on the first line, and the rest
    // follows in 100-character lines. With the dot at index 4 in 255 characters, lines start at 5,
    // 105 and 205 and hold 100, 100 and 50 characters. Without a dot, dot is -1, so the lines
    // start at index 0 and each follows a newline.
    const int dot = text.indexOfChar('.');
    wrapped << text.substring(0, dot + 1);
    for (int i = dot + 1; i < text.length(); i += 100)
        wrapped << "\n" << text.substring(i, i + 100);
    return wrapped;
}

juce::String layoutText(const std::vector<Control>& controls)
{
    // The root carries the face size in layout units, not the doubled picture size.
    juce::XmlElement player("Player");
    player.setAttribute("width", faceWidth);
    player.setAttribute("height", faceHeight);
    // The Images element comes first. It has one child per picture, tagged with that picture's id
    // and holding its PNG text.
    auto* images = player.createNewChildElement("Images");
    const std::pair<int, juce::Image> pictures[] = {
        {knobImage, makeKnobFilmstrip(knobSize, knobFrames)},
        {faderImage, makeFaderHandle(28, 18)},
        {meterImage, makeLedMeter(8, 132, 16)},
        {previousImage, makeArrowButton(22, false)},
        {nextImage, makeArrowButton(22, true)},
        {lampImage, makeLamp(16, juce::Colour(0xff5fe07a))},
        {narrowButtonImage, makeButtonOverlay(narrowButtonWidth, buttonHeight)},
        {wideButtonImage, makeButtonOverlay(wideButtonWidth, buttonHeight)}};
    for (const auto& [id, image] : pictures)
        images->createNewChildElement(juce::String(id))->addTextElement(encodedPng(image));

    for (const Control& c : controls)
    {
        // Each element is named after its control's kind. The box is set before the attributes, so
        // an attribute named x, y, width or height would replace the box value.
        auto* e = player.createNewChildElement(c.kind);
        e->setAttribute("x", c.bounds.getX());
        e->setAttribute("y", c.bounds.getY());
        e->setAttribute("width", c.bounds.getWidth());
        e->setAttribute("height", c.bounds.getHeight());
        for (const auto& name : c.attributes.getAllKeys())
            e->setAttribute(name, c.attributes[name]);
    }
    juce::XmlElement::TextFormat format;
    format.addDefaultHeader = false;
    format.newLineChars = "\n";
    // 1 << 20 is 1048576 characters, so the writer keeps an element's attributes on one line
    // rather than wrapping them.
    format.lineWrapLength = 1 << 20;
    return "<!-- The demo instrument's face, made by vornel-facegen (tools/facegen): edit that, not this. "
           "-->\n" +
           player.toString(format);
}

void drawFace(juce::Graphics& g, const std::vector<Control>& controls)
{
    // All drawing is in layout units; drawPicture supplies the scale.
    const auto all = juce::Rectangle<float>(static_cast<float>(faceWidth), static_cast<float>(faceHeight));
    fillBody(g, all, 760);
    drawTitleStrip(g, all.withHeight(44.0f), "VORNEL", "DEMO INSTRUMENT");

    // Display well behind the names and group buttons.
    const juce::Rectangle<float> display(20.0f, 56.0f, 596.0f, 64.0f);
    // The fixed well spans 20..616 by 56..120. It encloses the three labels (up to x 526), the
    // arrow buttons and the INFO and PANIC buttons at 542..606.
    drawWell(g, display, 5.0f, juce::Colour(0xff0a0c0e));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x1a7fb8ff), display.getCentreX(), display.getY(),
                                           juce::Colours::transparentBlack, display.getCentreX(),
                                           display.getBottom(), false));
    g.fillRoundedRectangle(display.reduced(2.0f), 4.0f);
    g.setFont(captionFont(7.5f).withExtraKerningFactor(0.2f));
    g.setColour(palette::accent.withAlpha(0.85f));
    g.drawText("INSTRUMENT", juce::Rectangle<float>(30.0f, 62.0f, 70.0f, 26.0f),
               juce::Justification::centredLeft, false);
    g.drawText("GROUP", juce::Rectangle<float>(30.0f, 92.0f, 70.0f, 22.0f), juce::Justification::centredLeft,
               false);
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    // The divider sits at y 89, between the first label, which ends at 88, and the second row,
    // which starts at 92.
    g.fillRect(28.0f, 89.0f, 500.0f, 1.0f);

    // The section frames are fixed rectangles that enclose the controls of demoControls. Moving a
    // control there means moving its frame here.
    drawSection(g, {20.0f, 138.0f, 300.0f, 98.0f}, "ENVELOPE");
    drawSection(g, {328.0f, 138.0f, 288.0f, 98.0f}, "SOUND");
    drawSection(g, {632.0f, 132.0f, 112.0f, 104.0f}, "PLAY");
    drawSection(g, {632.0f, 56.0f, 112.0f, 66.0f}, "KEY SWITCH");
    drawSection(g, {752.0f, 56.0f, 88.0f, 180.0f}, "OUTPUT");

    for (const Control& c : controls)
    {
        const auto b = c.bounds.toFloat();
        if (c.kind == "knob")
        {
            // The caption starts 10 px below the knob. For knobs at y 156 that are 48 tall, the
            // text starts at 214, above the section bottom at 236.
            drawKnobScale(g, b.getCentre(), b.getWidth() * 0.5f - 2.0f, 11);
            drawCaption(g, c.caption, b.getCentreX(), b.getBottom() + 10.0f, 8.0f);
        }
        else if (c.kind == "fader")
        {
            // The track is 5 px wide, centred, and inset 6 px at top and bottom. The fader at y
            // 60, 150 tall, gets a track from 66 to 204.
            const juce::Rectangle<float> track(b.getCentreX() - 2.5f, b.getY() + 6.0f, 5.0f,
                                               b.getHeight() - 12.0f);
            drawWell(g, track, 2.0f, juce::Colours::black);
            for (int i = 0; i <= 10; ++i)
            {
                // Eleven ticks are spaced evenly from 9 px below the top to 9 px above the bottom.
                // For this fader that is y 69 to 201, every 13.2 px. Ticks 0, 5 and 10 are longer
                // and brighter.
                const float y = b.getY() + 9.0f + (b.getHeight() - 18.0f) * static_cast<float>(i) / 10.0f;
                const float length = i % 5 == 0 ? 7.0f : 4.0f;
                g.setColour(palette::caption.withAlpha(i % 5 == 0 ? 0.8f : 0.45f));
                g.fillRect(b.getX() - length + 2.0f, y, length, 1.0f);
            }
            drawCaption(g, c.caption, b.getCentreX() + 2.0f, b.getBottom() + 4.0f, 8.0f);
        }
        else if (c.kind == "meter" && c.attributes["3"].isEmpty())
        {
            // Bar meters have no "3" attribute. The lamp has one, so it takes the next branch.
            g.setColour(juce::Colours::black);
            g.fillRoundedRectangle(b.expanded(2.0f), 2.0f);
            // The unlit segments, so the meter reads as a meter when it is silent.
            juce::Graphics::ScopedSaveState state(g);
            // All 16 segments, matching the 16 of the meter picture, are painted through a layer
            // at 0.16 opacity.
            g.beginTransparencyLayer(0.16f);
            drawLedMeter(g, b, 16);
            g.endTransparencyLayer();
        }
        else if (c.kind == "meter")
        {
            g.setColour(juce::Colours::black.withAlpha(0.7f));
            // The lamp gets a dark disc 2 px inside its box, with a smaller disc 5 px inside drawn
            // over it.
            g.fillEllipse(b.reduced(2.0f));
            g.setColour(juce::Colour(0xff1f3a25));
            g.fillEllipse(b.reduced(5.0f));
        }
        else if (c.kind == "Combo")
        {
            g.setFont(captionFont(7.0f).withExtraKerningFactor(0.15f));
            g.setColour(palette::caption);
            // The combo caption is 9 px tall, ends 1 px above the box, and is inset 2 px from its
            // left.
            g.drawText(c.caption, b.withY(b.getY() - 10.0f).withHeight(9.0f).withTrimmedLeft(2.0f),
                       juce::Justification::centredLeft, false);
        }
        else if (c.kind == "Button" && !c.body.isTransparent())
        {
            // The face picture holds the body and caption, so the button's own picture needs only
            // the pressed look.
            drawButtonBody(g, b, c.caption, c.body);
        }
    }
    // The keyboard well is 4 px larger on every side than the keyboard at 12, 250, 828 by 76.
    drawWell(g, juce::Rectangle<float>(8.0f, 246.0f, 836.0f, 84.0f), 4.0f);
}

juce::Image drawPicture(const std::vector<Control>& controls)
{
    // The picture is 1704 by 668 pixels, cleared to transparent.
    juce::Image picture(juce::Image::ARGB, faceWidth * pictureScale, faceHeight * pictureScale, true);
    juce::Graphics g(picture);
    // Every later drawing call is scaled by 2, so drawFace can use layout coordinates.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(pictureScale)));
    drawFace(g, controls);
    return picture;
}
} // namespace

DemoFace makeDemoFace()
{
    // The list is built once, so the picture and the layout come from the same controls.
    const auto controls = demoControls();
    return {drawPicture(controls), layoutText(controls)};
}
} // namespace facegen
