/*
 * Draws the three pictures of the built-in face in code. makeDefaultFace parses the built-in
 * layout and places its display panel, captions, meter slot, knob sockets and keyboard well from
 * the boxes of the layout's label, button, meter, knob and keyboard elements. Other parts sit at
 * fixed coordinates. The button and meter pictures are small fixed-size images that are built
 * without reading the layout. All the shared painting goes through the helpers of Drawing.h.
 */
#include "DefaultPictures.h"

#include "Drawing.h"

#include "resources/DefaultLayout.h"

namespace facegen
{
namespace
{
// Reads an element's box. A missing x or y gives 0, and a missing width or height gives 50, so an
// element with no size reads as a 50 by 50 box at its position.
juce::Rectangle<float> boundsOf(const juce::XmlElement& e)
{
    return {static_cast<float>(e.getIntAttribute("x")), static_cast<float>(e.getIntAttribute("y")),
            static_cast<float>(e.getIntAttribute("width", 50)),
            static_cast<float>(e.getIntAttribute("height", 50))};
}

// What each of the built-in layout's knobs stands for, by target id.
juce::String knobCaption(int target)
{
    // Maps a knob's "2" attribute to the text drawn under it. Any value not listed gives an empty
    // caption, so that knob gets no text.
    switch (target)
    {
    case 101:
        return "ATTACK";
    case 102:
        return "DECAY";
    case 103:
        return "SUSTAIN";
    case 104:
        return "RELEASE";
    case 2:
        return "VOLUME";
    case 3:
        return "PAN";
    default:
        return {};
    }
}
} // namespace

juce::Image makeDefaultFace()
{
    const auto layout = juce::XmlDocument::parse(resources::defaultLayoutXml);
    const int width = layout->getIntAttribute("width");
    const int height = layout->getIntAttribute("height");
    // The image is cleared on creation, so whatever is not painted below stays transparent.
    juce::Image picture(juce::Image::ARGB, width, height, true);
    juce::Graphics g(picture);
    const auto all = picture.getBounds().toFloat();

    // A fixed grain seed gives the same brushed texture on every run.
    fillBody(g, all, 593);
    drawTitleStrip(g, all.withHeight(38.0f), "VORNEL", "SAMPLE PLAYER");

    // The display: one dark panel behind the names, the panic button and the meters.
    juce::Rectangle<float> labelsArea, buttonArea, metersArea;
    for (const auto* e : layout->getChildIterator())
    {
        // The first label or meter is taken as it stands, and later ones are unioned with it. A
        // default rectangle sits at the origin, so a union with it would stretch the area to 0,0.
        // Only the last button found is kept.
        if (e->hasTagName("label"))
            labelsArea = labelsArea.isEmpty() ? boundsOf(*e) : labelsArea.getUnion(boundsOf(*e));
        else if (e->hasTagName("button"))
            buttonArea = boundsOf(*e);
        else if (e->hasTagName("meter"))
            metersArea = metersArea.isEmpty() ? boundsOf(*e) : metersArea.getUnion(boundsOf(*e));
    }
    // Wide enough for the captions beside the meters and the panic button.
    const auto display = juce::Rectangle<float>(62.0f, labelsArea.getY() - 8.0f, 0.0f, 0.0f)
                             .withRight(buttonArea.getRight() + 44.0f)
                             .withBottom(labelsArea.getBottom() + 5.0f);
    // The well runs from x 62 to 44 px right of the button, and from 8 px above the top label to 5
    // px below the lowest one. Labels spanning y 40 to 110 and a button ending at x 500 give a
    // well of 62..544 by 32..115.
    drawWell(g, display, 5.0f, juce::Colour(0xff0a0c0e));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x1a7fb8ff), display.getCentreX(), display.getY(),
                                           juce::Colours::transparentBlack, display.getCentreX(),
                                           display.getBottom(), false));
    g.fillRoundedRectangle(display.reduced(2.0f), 4.0f);

    // This y is fixed rather than read from the layout. The divider and the top of the GROUP
    // caption both use it.
    const float rowSplit = 83.0f;
    g.setColour(juce::Colours::white.withAlpha(0.06f));
    // The divider starts 8 px inside the well and stops 6 px short of the button. With the well at
    // x 62 and the button at x 500, it runs from 70 to 494.
    g.fillRect(display.getX() + 8.0f, rowSplit, buttonArea.getX() - display.getX() - 14.0f, 1.0f);
    g.setFont(captionFont(7.5f).withExtraKerningFactor(0.2f));
    g.setColour(palette::accent.withAlpha(0.85f));
    const float captionX = display.getX() + 9.0f;
    // Both captions are 90 px wide at the same x. INSTRUMENT is aligned with the top of the
    // labels.
    g.drawText("INSTRUMENT", juce::Rectangle<float>(captionX, labelsArea.getY(), 90.0f, 21.0f),
               juce::Justification::centredLeft, false);
    g.drawText("GROUP", juce::Rectangle<float>(captionX, rowSplit, 90.0f, 23.0f),
               juce::Justification::centredLeft, false);

    // A slot behind the two meters; captions beside the meters and the panic button.
    const auto slot = metersArea.expanded(2.0f, 2.0f);
    // The black slot is 2 px larger on every side than the union of the meter boxes.
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(slot, 1.5f);
    g.setColour(juce::Colour(0x33e1e1e1));
    // Each meter's own box is tinted over the slot, so any gap between two meters stays black.
    for (const auto* e : layout->getChildIterator())
        if (e->hasTagName("meter"))
            g.fillRect(boundsOf(*e));
    g.setFont(captionFont(6.5f));
    g.setColour(palette::caption.withAlpha(0.8f));
    // OUT sits 2 px right of the slot and spans its height. PANIC sits 3 px right of the button
    // and spans the button's height.
    g.drawText("OUT", juce::Rectangle<float>(slot.getRight() + 2.0f, slot.getY(), 20.0f, slot.getHeight()),
               juce::Justification::centredLeft, false);
    g.drawText("PANIC",
               juce::Rectangle<float>(buttonArea.getRight() + 3.0f, buttonArea.getY(), 36.0f,
                                      buttonArea.getHeight()),
               juce::Justification::centredLeft, false);

    // Knobs: a socket and scale behind each, its caption underneath.
    for (const auto* e : layout->getChildIterator())
    {
        if (!e->hasTagName("knob"))
            continue;
        const auto knob = boundsOf(*e);
        // The scale radius is half the knob width less 2, with 11 ticks. A 50 px knob, the size
        // used when width is missing, gets radius 23.
        drawKnobScale(g, knob.getCentre(), knob.getWidth() * 0.5f - 2.0f, 11);
        // The cap the look-and-feel draws its indicator on, inside the ring its value arc runs in.
        const float cap = knob.getWidth() * 0.5f * face::style::knobCapShare;
        drawKnobCap(g, juce::Rectangle<float>(cap * 2.0f, cap * 2.0f).withCentre(knob.getCentre()));
        // Every caption uses the same fixed top of 166 and an 8 px height, whatever the knob's y.
        drawCaption(g, knobCaption(e->getIntAttribute("2")), knob.getCentreX(), 166.0f, 8.0f);
    }
    // A hairline between the envelope knobs and the output knobs.
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    // A dark line with a highlight one pixel to its right, both from y 120 to 172, reads as an
    // engraved groove.
    g.fillRect(371.0f, 120.0f, 1.0f, 52.0f);
    g.setColour(palette::highlight);
    g.fillRect(372.0f, 120.0f, 1.0f, 52.0f);

    // The keyboard bed.
    for (const auto* e : layout->getChildIterator())
        if (e->hasTagName("keyboard"))
            drawWell(g, boundsOf(*e).expanded(3.0f, 2.0f).withBottom(static_cast<float>(height) - 0.5f),
                     3.0f);
    // The keyboard well above is 3 px wider than the keyboard's box on each side and starts 2 px
    // above it. Its bottom is pinned half a pixel above the picture's lower edge.
    return picture;
}

juce::Image makeDefaultButton()
{
    // The picture holds two 17 px frames side by side: normal at x 0 and pressed at x 17, 34 by 17
    // in all.
    constexpr int frame = 17;
    juce::Image picture(juce::Image::ARGB, frame * 2, frame, true);
    juce::Graphics g(picture);
    const juce::Colour red(0xffd8382b);
    for (int i = 0; i < 2; ++i)
    {
        const bool pressed = i == 1;
        // The square is the frame reduced by 2 px per side, so it is 13 by 13.
        const auto square =
            juce::Rectangle<float>(static_cast<float>(frame * i), 0.0f, frame, frame).reduced(2.0f);
        if (pressed)
        {
            // A dark soft edge, then the lit square.
            for (int ring = 0; ring < 2; ++ring)
            {
                // Ring 0 reaches 1 px out at alpha 0.35, and ring 1 reaches 2 px out at 0.20. The
                // lit square then covers their middle, leaving only a soft dark edge.
                g.setColour(juce::Colours::black.withAlpha(0.35f - 0.15f * static_cast<float>(ring)));
                g.fillRoundedRectangle(square.expanded(static_cast<float>(ring) + 1.0f), 3.0f);
            }
            g.setGradientFill(juce::ColourGradient(red.brighter(0.35f), square.getCentreX(), square.getY(),
                                                   red.darker(0.3f), square.getCentreX(), square.getBottom(),
                                                   false));
            g.fillRoundedRectangle(square, 2.0f);
        }
        else
        {
            // Unpressed: a translucent fill with a stronger outline drawn half a pixel inside it.
            g.setColour(red.withAlpha(0.42f));
            g.fillRoundedRectangle(square, 2.0f);
            g.setColour(red.withAlpha(0.7f));
            g.drawRoundedRectangle(square.reduced(0.5f), 2.0f, 1.0f);
        }
        g.setColour(juce::Colour(0xff2a0906).withAlpha(pressed ? 0.9f : 0.7f));
        // A 3 by 3 dark dot is centred in each square. In frame 0 the centre is 8.5, so the dot
        // covers 7 to 10 on both axes.
        g.fillRect(square.getCentreX() - 1.5f, square.getCentreY() - 1.5f, 3.0f, 3.0f);
    }
    return picture;
}

juce::Image makeDefaultMeter()
{
    constexpr int width = 2;
    constexpr int height = 14;
    juce::Image picture(juce::Image::ARGB, width, height, true);
    const juce::Colour segment(0xffe1e1e1);
    // Every third row from y 2 (2, 5, 8 and 11) becomes a gap in the same colour at alpha 8 of
    // 255. That leaves five two-row segments: rows 0-1, 3-4, 6-7, 9-10 and 12-13.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelAt(x, y, y % 3 == 2 ? segment.withAlpha(static_cast<juce::uint8>(8)) : segment);
    return picture;
}
} // namespace facegen
