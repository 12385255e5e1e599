/*
 * Provides painting helpers shared by both face generators. Some paint straight into a Graphics
 * the caller owns: body, title strip, wells, sections, captions, knob sockets and caps, LED
 * columns and button bodies. The make functions each create a cleared ARGB image, paint a control
 * picture into it and return it, and writePng saves an image to disk. Multi-frame pictures put
 * their frames side by side (buttons) or stacked top to bottom (the knob filmstrip). Knob angles
 * come from face::style, so the scale ticks and the filmstrip pointer sweep the same arc.
 */
#include "Drawing.h"

#include <cmath>

namespace facegen
{
namespace
{
// knobTravel is the signed span from the start angle to the end angle.
constexpr float knobStartAngle = face::style::knobStartAngle;
constexpr float knobTravel = face::style::knobEndAngle - face::style::knobStartAngle;

// Angles are measured clockwise from straight up, since screen y grows downward. Angle 0 gives y =
// centre.y - radius, and pi/2 gives x = centre.x + radius.
juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}
} // namespace

juce::Font captionFont(float height, bool bold)
{
    // Every caption uses this one typeface; bold picks the weight.
    return juce::Font("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

void fillBody(juce::Graphics& g, juce::Rectangle<float> area, juce::uint32 grainSeed)
{
    // The vertical gradient goes down first, and the grain is painted over it.
    g.setGradientFill(juce::ColourGradient(palette::bodyTop, area.getX(), area.getY(), palette::bodyBottom,
                                           area.getX(), area.getBottom(), false));
    g.fillRect(area);

    // Brushed grain: faint horizontal hairlines of random length and brightness.
    juce::Random random(static_cast<juce::int64>(grainSeed));
    // Each one-pixel row gets three hairlines, so a 334-row body gets 1002. Each is 20 to 140 px
    // long, light or dark at random, with alpha 0.012 to 0.032. The fixed seed repeats the grain
    // on every run.
    for (float y = area.getY(); y < area.getBottom(); y += 1.0f)
        for (int stroke = 0; stroke < 3; ++stroke)
        {
            const float x = area.getX() + random.nextFloat() * area.getWidth();
            const float length = 20.0f + random.nextFloat() * 120.0f;
            const bool light = random.nextBool();
            g.setColour((light ? juce::Colours::white : juce::Colours::black)
                            .withAlpha(0.012f + random.nextFloat() * 0.02f));
            g.fillRect(x, y, length, 1.0f);
        }
}

void drawTitleStrip(juce::Graphics& g, juce::Rectangle<float> strip, const juce::String& brand,
                    const juce::String& subtitle)
{
    // Both gradient points share x, so only y matters: a brighter tone at the top fades to the
    // strip colour at the bottom.
    g.setGradientFill(juce::ColourGradient(palette::strip.brighter(0.15f), 0.0f, strip.getY(), palette::strip,
                                           0.0f, strip.getBottom(), false));
    g.fillRect(strip);
    g.setColour(palette::accent);
    // A 2 px accent band runs inside the strip's bottom edge, with a 1 px dark line just below it,
    // outside the strip.
    g.fillRect(strip.getX(), strip.getBottom() - 2.0f, strip.getWidth(), 2.0f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(strip.getX(), strip.getBottom(), strip.getWidth(), 1.0f);

    // Brand text is 46 percent of the strip height: 20.24 for a 44 px strip. The subtitle is 55
    // percent of that, about 11.1.
    const float textHeight = strip.getHeight() * 0.46f;
    juce::Font brandFont = captionFont(textHeight).withExtraKerningFactor(0.28f);
    g.setFont(brandFont);
    g.setColour(palette::title);
    // The box has 16 px side margins and is trimmed by 2 px, so the text centres above the accent
    // band. The brand sits left and the subtitle right in the same box.
    const auto textArea = strip.reduced(16.0f, 0.0f).withTrimmedBottom(2.0f);
    g.drawText(brand, textArea, juce::Justification::centredLeft, false);

    g.setFont(captionFont(textHeight * 0.55f, false).withExtraKerningFactor(0.22f));
    g.setColour(palette::caption);
    g.drawText(subtitle, textArea, juce::Justification::centredRight, false);
}

void drawWell(juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour fill)
{
    // The highlight outline is drawn 1 px lower. The fill then covers it, leaving only a light
    // line under the bottom edge.
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.drawRoundedRectangle(area.translated(0.0f, 1.0f), corner, 1.0f);
    g.setColour(fill);
    g.fillRoundedRectangle(area, corner);

    // Inner shadow along the top edge.
    juce::Graphics::ScopedSaveState state(g);
    juce::Path clip;
    clip.addRoundedRectangle(area, corner);
    g.reduceClipRegion(clip);
    // The top shadow fades over 6 px from 60 percent black to clear. It is clipped to the rounded
    // shape, so it stays inside the corners.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.6f), 0.0f, area.getY(),
                                           juce::Colours::transparentBlack, 0.0f, area.getY() + 6.0f, false));
    g.fillRect(area.withHeight(6.0f));
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);
}

void drawSection(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    const juce::Font font = captionFont(8.5f).withExtraKerningFactor(0.25f);
    // The title gap is the text width plus 12, starts 12 px in from the left, and is 12 px tall,
    // centred on the top edge.
    const float titleWidth = font.getStringWidthFloat(title) + 12.0f;
    const float titleX = area.getX() + 12.0f;

    juce::Path frame;
    frame.addRoundedRectangle(area, 5.0f);
    {
        juce::Graphics::ScopedSaveState state(g);
        // Excluding the gap from the clip breaks both frame strokes where the title sits. The
        // inner scope restores the clip before the title is drawn.
        g.excludeClipRegion(
            juce::Rectangle<float>(titleX, area.getY() - 6.0f, titleWidth, 12.0f).toNearestInt());
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.strokePath(frame, juce::PathStrokeType(1.0f));
        g.setColour(palette::highlight);
        // The same frame is stroked 1 px lower in the highlight colour, which gives an engraved
        // edge.
        g.strokePath(frame, juce::PathStrokeType(1.0f), juce::AffineTransform::translation(0.0f, 1.0f));
    }

    g.setFont(font);
    g.setColour(palette::accent.withAlpha(0.9f));
    g.drawText(title, juce::Rectangle<float>(titleX, area.getY() - 6.0f, titleWidth, 12.0f),
               juce::Justification::centred, false);
}

void drawCaption(juce::Graphics& g, const juce::String& text, float centreX, float top, float height,
                 juce::Colour colour)
{
    const juce::Font font = captionFont(height).withExtraKerningFactor(0.18f);
    g.setFont(font);
    // The box is the text width plus 8, centred on centreX, and 4 px taller than the font. The
    // shadow copy is drawn 1 px lower first.
    const float width = font.getStringWidthFloat(text) + 8.0f;
    const juce::Rectangle<float> area(centreX - width * 0.5f, top, width, height + 4.0f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawText(text, area.translated(0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour(colour);
    g.drawText(text, area, juce::Justification::centred, false);
}

void drawKnobScale(juce::Graphics& g, juce::Point<float> centre, float knobRadius, int ticks)
{
    // Socket: a dark disc a little larger than the knob, with a soft rim.
    const float socket = knobRadius + 3.0f;
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.75f), centre.x, centre.y - socket,
                                           juce::Colour(0xff2a2d31), centre.x, centre.y + socket, false));
    g.fillEllipse(juce::Rectangle<float>(socket * 2.0f, socket * 2.0f).withCentre(centre));
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawEllipse(
        juce::Rectangle<float>(socket * 2.0f, socket * 2.0f).withCentre(centre.translated(0.0f, 0.6f)), 0.8f);

    for (int i = 0; i < ticks; ++i)
    {
        // Tick i sits at i/(ticks-1) of the travel, so the first and last ticks land on the arc's
        // ends. With 11 ticks, tick 5 sits halfway.
        const float angle =
            knobStartAngle + knobTravel * static_cast<float>(i) / static_cast<float>(ticks - 1);
        // The first, last and middle (ticks/2) ticks are major. For 11 ticks that is 0, 5 and 10.
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        // Ticks start 2.5 px outside the socket and reach 6.5 px out when major, 5 px otherwise.
        const auto inner = onCircle(centre, socket + 2.5f, angle);
        const auto outer = onCircle(centre, socket + (major ? 6.5f : 5.0f), angle);
        g.setColour(major ? palette::caption : palette::caption.withAlpha(0.55f));
        g.drawLine({inner, outer}, major ? 1.4f : 1.0f);
    }
}

void drawKnobCap(juce::Graphics& g, juce::Rectangle<float> cap)
{
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    // The shadow sits 1 px lower and half a pixel larger. A diagonal gradient runs from light at
    // top left to dark at bottom right, under a faint rim.
    g.fillEllipse(cap.translated(0.0f, 1.0f).expanded(0.5f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff62676e), cap.getX(), cap.getY(),
                                           juce::Colour(0xff26292d), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse(cap);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawEllipse(cap.reduced(0.5f), 1.0f);
}

juce::Image makeKnobFilmstrip(int size, int frames)
{
    // Frames are stacked vertically, so frame k occupies rows k*size to (k+1)*size of a picture
    // size wide and size*frames tall.
    juce::Image strip(juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g(strip);
    const float s = static_cast<float>(size);
    // A 2 px margin is kept, so a 48 px knob has radius 22.
    const float radius = s * 0.5f - 2.0f;
    for (int frame = 0; frame < frames; ++frame)
    {
        const juce::Point<float> centre(s * 0.5f, s * 0.5f + s * static_cast<float>(frame));
        const auto body = juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);
        // Frame 0 sits at the start angle and the last frame at the end. With 64 frames, frame k
        // sits at k/63 of the arc.
        const float value = static_cast<float>(frame) / static_cast<float>(frames - 1);
        const float angle = knobStartAngle + knobTravel * value;

        // Drop shadow, knurled skirt, then the machined cap.
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillEllipse(body.translated(0.0f, 1.5f).expanded(0.5f));
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a4e54), centre.x, body.getY(),
                                               juce::Colour(0xff15171a), centre.x, body.getBottom(), false));
        g.fillEllipse(body);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        // Thirty-six knurl lines are spaced 10 degrees apart, from 80 percent of the radius to the
        // rim. They are offset by the frame's angle, so they turn with the pointer.
        for (int k = 0; k < 36; ++k)
        {
            const float a = angle + juce::MathConstants<float>::twoPi * static_cast<float>(k) / 36.0f;
            g.drawLine({onCircle(centre, radius * 0.80f, a), onCircle(centre, radius - 0.5f, a)}, 0.8f);
        }
        // The cap is inset by 22 percent of the radius, 4.84 px per side for radius 22.
        drawKnobCap(g, body.reduced(radius * 0.22f));

        // Pointer: an amber line from the cap's middle to its rim.
        g.setColour(palette::accent);
        // The pointer runs from 0.22 to 0.74 of the radius. Its width is 6 percent of the size but
        // at least 1.5, so size 48 gives 2.88.
        g.drawLine({onCircle(centre, radius * 0.22f, angle), onCircle(centre, radius * 0.74f, angle)},
                   juce::jmax(1.5f, s * 0.06f));
    }
    return strip;
}

juce::Image makeFaderHandle(int width, int height)
{
    juce::Image handle(juce::Image::ARGB, width, height, true);
    juce::Graphics g(handle);
    // The box is 1 px in on every side and one more at the bottom, so the shadow 1.5 px lower
    // stays inside. For 28 by 18 it spans 1,1 to 27,16.
    const auto area = handle.getBounds().toFloat().reduced(1.0f, 1.0f).withTrimmedBottom(1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(area.translated(0.0f, 1.5f), 2.5f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff6b7077), 0.0f, area.getY(),
                                           juce::Colour(0xff202327), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle(area, 2.5f);
    // Five grip grooves sit 3 px apart around the centre; for 28 by 18 they fall at y 2.5, 5.5,
    // 8.5, 11.5 and 14.5. Each is a dark line with a light line just below it.
    for (int i = -2; i <= 2; ++i)
    {
        const float y = area.getCentreY() + static_cast<float>(i) * 3.0f;
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillRect(area.getX() + 3.0f, y, area.getWidth() - 6.0f, 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.fillRect(area.getX() + 3.0f, y + 1.0f, area.getWidth() - 6.0f, 1.0f);
    }
    g.setColour(palette::accent);
    // The accent line is drawn last, over the middle groove.
    g.fillRect(area.getX() + 2.0f, area.getCentreY() - 0.5f, area.getWidth() - 4.0f, 1.5f);
    return handle;
}

juce::Image makeLedMeter(int width, int height, int segments)
{
    juce::Image meter(juce::Image::ARGB, width, height, true);
    juce::Graphics g(meter);
    // The column fills the whole image, so the meter picture and the face's unlit copy share one
    // segment layout.
    drawLedMeter(g, meter.getBounds().toFloat(), segments);
    return meter;
}

void drawLedMeter(juce::Graphics& g, juce::Rectangle<float> area, int segments)
{
    // Each segment is one pitch tall, counted up from the bottom: 132 px over 16 segments is 8.25.
    const float pitch = area.getHeight() / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i)
    {
        // With 16 segments, 0 to 9 are green, 10 to 12 amber (10/15 is about 0.67), and 13 to 15
        // red (13/15 is about 0.87).
        const float share = static_cast<float>(i) / static_cast<float>(segments - 1); // 0 bottom, 1 top
        const juce::Colour colour = share > 0.85f   ? juce::Colour(0xffff4a3a)
                                    : share > 0.65f ? juce::Colour(0xffffc23a)
                                                    : juce::Colour(0xff5fe07a);
        const float y = area.getBottom() - pitch * static_cast<float>(i + 1);
        // Each LED is inset 0.5 px with a 1.5 px gap, so a pitch of 8.25 gives an LED 6.75 tall.
        const juce::Rectangle<float> led(area.getX() + 0.5f, y + 0.5f, area.getWidth() - 1.0f, pitch - 1.5f);
        g.setColour(colour);
        g.fillRoundedRectangle(led, 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.25f));
        // A 1 px highlight runs along each LED's top, 1 px shorter at each end.
        g.fillRect(led.withHeight(1.0f).reduced(1.0f, 0.0f));
    }
}

void drawButtonBody(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption,
                    juce::Colour body)
{
    // The 1 px inset leaves room for the shadow 1.5 px lower.
    const auto cap = area.reduced(1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(cap.translated(0.0f, 1.5f), 3.0f);
    g.setGradientFill(juce::ColourGradient(body.brighter(0.35f), 0.0f, cap.getY(), body.darker(0.25f), 0.0f,
                                           cap.getBottom(), false));
    g.fillRoundedRectangle(cap, 3.0f);
    g.setColour(juce::Colours::white.withAlpha(0.14f));
    g.drawRoundedRectangle(cap.reduced(0.5f), 3.0f, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRoundedRectangle(cap, 3.0f, 0.8f);

    g.setFont(captionFont(8.5f).withExtraKerningFactor(0.16f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    // The caption shadow is drawn 1 px lower, then the caption in the title colour.
    g.drawText(caption, cap.translated(0.0f, 1.0f), juce::Justification::centred, false);
    g.setColour(palette::title);
    g.drawText(caption, cap, juce::Justification::centred, false);
}

juce::Image makeButtonOverlay(int width, int height)
{
    // The picture holds two frames side by side. The left frame stays cleared, and only the right,
    // pressed frame is painted.
    juce::Image picture(juce::Image::ARGB, width * 2, height, true);
    juce::Graphics g(picture);
    const auto pressed = juce::Rectangle<float>(static_cast<float>(width), 0.0f, static_cast<float>(width),
                                                static_cast<float>(height))
                             .reduced(1.0f);
    // Pushed in: darker, with a shadow along the top, and an amber rim that glows.
    g.setColour(juce::Colours::black.withAlpha(0.38f));
    g.fillRoundedRectangle(pressed, 3.0f);
    // The top shadow fades over 5 px and is filled in a 6 px rounded band.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.45f), 0.0f, pressed.getY(),
                                           juce::Colours::transparentBlack, 0.0f, pressed.getY() + 5.0f,
                                           false));
    g.fillRoundedRectangle(pressed.withHeight(6.0f), 3.0f);
    g.setColour(palette::accent.withAlpha(0.22f));
    g.fillRoundedRectangle(pressed.reduced(1.5f), 2.5f);
    g.setColour(palette::accent);
    g.drawRoundedRectangle(pressed.reduced(0.5f), 3.0f, 1.2f);
    return picture;
}

juce::Image makeLamp(int size, juce::Colour colour)
{
    juce::Image lamp(juce::Image::ARGB, size, size, true);
    juce::Graphics g(lamp);
    const auto area = lamp.getBounds().toFloat();
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(0.55f), area.getCentreX(), area.getCentreY(),
                                           colour.withAlpha(0.0f), area.getCentreX(), area.getY(), true));
    g.fillEllipse(area);
    // The core is inset by 30 percent of the size per side, so a 16 px lamp gets a 6.4 px core.
    const auto core = area.reduced(static_cast<float>(size) * 0.3f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, core.getCentreX(), core.getCentreY() - 1.0f,
                                           colour, core.getCentreX(), core.getBottom(), true));
    g.fillEllipse(core);
    return lamp;
}

juce::Image makeArrowButton(int size, bool pointsRight)
{
    // The two frames sit side by side, with the pressed frame starting at x = size.
    juce::Image picture(juce::Image::ARGB, size * 2, size, true);
    juce::Graphics g(picture);
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool pressed = frame == 1;
        const auto area = juce::Rectangle<float>(static_cast<float>(size * frame), 0.0f,
                                                 static_cast<float>(size), static_cast<float>(size))
                              .reduced(1.5f);
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        // When pressed, the shadow drops only 0.5 px instead of 1.5, the gradient runs darker to
        // lighter, the rim dims, and the arrow moves 0.5 px down in the accent colour.
        g.fillRoundedRectangle(area.translated(0.0f, pressed ? 0.5f : 1.5f), 3.0f);
        g.setGradientFill(juce::ColourGradient(
            pressed ? juce::Colour(0xff2a2d31) : juce::Colour(0xff585d64), 0.0f, area.getY(),
            pressed ? juce::Colour(0xff3b3f44) : juce::Colour(0xff2a2d31), 0.0f, area.getBottom(), false));
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(juce::Colours::white.withAlpha(pressed ? 0.05f : 0.14f));
        g.drawRoundedRectangle(area.reduced(0.5f), 3.0f, 1.0f);

        const auto c = area.getCentre().translated(0.0f, pressed ? 0.5f : 0.0f);
        // The arrow's half-height is 18 percent of the size, 3.96 for 22. The flat side sits 0.7
        // of that behind the centre, and the tip the full amount ahead.
        const float a = static_cast<float>(size) * 0.18f;
        juce::Path arrow;
        if (pointsRight)
            arrow.addTriangle(c.x - a * 0.7f, c.y - a, c.x - a * 0.7f, c.y + a, c.x + a, c.y);
        else
            arrow.addTriangle(c.x + a * 0.7f, c.y - a, c.x + a * 0.7f, c.y + a, c.x - a, c.y);
        g.setColour(pressed ? palette::accent : palette::title);
        g.fillPath(arrow);
    }
    return picture;
}

void writePng(const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    // If the file cannot be opened or encoded, the program names the file on stderr and exits with
    // status 1.
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::fprintf(stderr, "vornel-facegen: cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::exit(1);
    }
}
} // namespace facegen
