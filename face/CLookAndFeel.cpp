/*
 * Gives the plug-in's look its own drawing: the constructor sets default colours, and each draw
 * method takes its colours from the component it paints, so a colour a control sets on itself wins
 * over these defaults. Fonts for combo boxes, menus and the value bubble come from sizes in
 * FaceConfig.
 */
#include "CLookAndFeel.h"

#include "FaceConfig.h"
#include "FaceStyle.h"

#include <cmath>

namespace
{
// JUCE measures the angle in radians clockwise from straight up, so angle 0 gives the point above
// the centre.
juce::Point<float> onCircle(juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference(radius, angle);
}
} // namespace

CLookAndFeel::CLookAndFeel()
{
    setColour(juce::TextButton::buttonColourId, face::textButtonColour);
    setColour(juce::ScrollBar::thumbColourId, face::lightGrey);
    setColour(juce::ProgressBar::backgroundColourId, face::progressBackgroundColour);
    setColour(juce::ProgressBar::foregroundColourId, face::progressForegroundColour);
    setColour(juce::BubbleComponent::backgroundColourId, face::style::strip.withAlpha(0.94f));
    setColour(juce::BubbleComponent::outlineColourId, face::style::accent.withAlpha(0.85f));
    setColour(CValueBubble::textColourId, face::style::title);
    // Keys held down, and the key under the pointer, light in the accent of the face pictures
    // rather than in JUCE's yellow.
    setColour(juce::MidiKeyboardComponent::keyDownOverlayColourId, face::style::accent.withAlpha(0.8f));
    setColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, face::style::accent.withAlpha(0.35f));
}

juce::Font CLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // Texts stay at comboFontHeight but shrink to 70% of a short box: a 20 pixel box allows at
    // most 14.
    return juce::Font(std::min(face::comboFontHeight, static_cast<float>(box.getHeight()) * 0.7f));
}

juce::Font CLookAndFeel::getPopupMenuFont()
{
    return juce::Font(face::popupMenuFontHeight);
}

void CLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                         juce::MenuBarComponent&)
{
    g.setColour(face::lightGrey);
    g.fillRect(0, 0, width, height);
}

void CLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));

    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    const bool focused = box.isEnabled() && box.hasKeyboardFocus(false);
    // The outline thickens to 2 pixels while the box itself has keyboard focus.
    g.drawRect(0, 0, width, height, focused ? 2 : 1);

    // t is both the inset of the button and the lozenge's outline thickness: thinnest when
    // disabled, thickest while pressed.
    const float t = !box.isEnabled() ? 0.3f : (isButtonDown ? 1.2f : 0.5f);
    const juce::Colour buttonColour = box.findColour(juce::ComboBox::buttonColourId);
    // Saturation rises when the box or one of its children has focus, a pressed button shifts
    // towards contrast, and a disabled one is half transparent.
    juce::Colour base = buttonColour.withMultipliedSaturation(box.hasKeyboardFocus(true) ? 1.3f : 0.9f);
    if (isButtonDown)
        base = base.contrasting(0.2f);
    base = base.withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.5f);

    const auto bx = static_cast<float>(buttonX);
    const auto by = static_cast<float>(buttonY);
    const auto bw = static_cast<float>(buttonW);
    const auto bh = static_cast<float>(buttonH);
    if (buttonColour.getAlpha() != 0)
        juce::LookAndFeel_V2::drawGlassLozenge(g, bx + t, by + t, bw - 2.0f * t, bh - 2.0f * t, base, t,
                                               -1.0f, true, true, true, true);

    // A disabled box shows no arrows; the lozenge, when drawn, still shows it dimmed.
    if (!box.isEnabled())
        return;

    // One triangle points up over the button's upper half and one down over its lower half, a
    // tenth of the height apart: on a 20 pixel button they span 5 to 9 and 11 to 15.
    juce::Path arrows;
    arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.25f, bx + bw * 0.7f, by + bh * 0.45f, bx + bw * 0.3f,
                       by + bh * 0.45f);
    arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f,
                       by + bh * 0.55f);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrows);
}

void CLookAndFeel::paintToolbarBackground(juce::Graphics&, int, int, juce::Toolbar&) {}

void CLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The face picture shows the knob itself; this draws what moves: a thin arc of the value
    // around the knob's cap and an indicator on the cap.
    const auto area = juce::Rectangle<int>(x, y, width, height).toFloat();
    // Below a radius of 4 pixels nothing is drawn; a 40 x 40 knob has radius 20.
    const float radius = std::min(area.getWidth(), area.getHeight()) * 0.5f;
    if (radius < 4.0f)
        return;
    const juce::Point<float> centre = area.getCentre();
    // sliderPos runs from 0 to 1 across the rotary travel, so 0.5 puts the indicator halfway
    // between the start and end angles.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const float alpha = slider.isEnabled() ? 1.0f : 0.5f;
    // The arc is at least 1.5 pixels thick and drawn inside the knob by half its thickness plus a
    // pixel: radius 20 gives a 2 pixel stroke on a radius of 18.
    const float arcThickness = std::max(1.5f, radius * 0.1f);
    const float arcRadius = radius - arcThickness * 0.5f - 1.0f;

    juce::Path track;
    track.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle,
                        true);
    const juce::PathStrokeType arcStroke(arcThickness, juce::PathStrokeType::curved,
                                         juce::PathStrokeType::rounded);
    g.setColour(slider.findColour(juce::Slider::rotarySliderOutlineColourId).withMultipliedAlpha(alpha));
    g.strokePath(track, arcStroke);

    const juce::Colour fill =
        slider.findColour(juce::Slider::rotarySliderFillColourId).withMultipliedAlpha(alpha);
    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, angle, true);
        g.setColour(fill);
        g.strokePath(value, arcStroke);
    }

    // The indicator runs along the angle from 30% to 88% of the cap's radius, at least 1.5 pixels
    // wide, in the value arc's colour.
    const float cap = radius * face::style::knobCapShare;
    g.setColour(fill);
    g.drawLine(juce::Line<float>(onCircle(centre, cap * 0.3f, angle), onCircle(centre, cap * 0.88f, angle)),
               std::max(1.5f, radius * 0.11f));
}

void CLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // Only labels whose properties hold a true opensMenuProperty get the mark; any other label,
    // and one being edited, draws as JUCE's version 3 does.
    if (!static_cast<bool>(label.getProperties()[face::opensMenuProperty]) || label.isBeingEdited())
    {
        juce::LookAndFeel_V3::drawLabel(g, label);
        return;
    }

    // A label that opens a list: its text, then a small mark pointing down, as a menu button has.
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const juce::Font font = getLabelFont(label);
    // The mark's size follows the font: a 14 pixel font gives a mark 7.7 wide, a gap of about 5.4
    // and 13.1 pixels taken off the right of the text area.
    const float markWidth = std::max(5.0f, font.getHeight() * 0.55f);
    const float markGap = markWidth * 0.7f;
    auto textArea = label.getBorderSize().subtractedFrom(label.getLocalBounds()).toFloat();
    const auto markRoom = textArea.removeFromRight(markWidth + markGap);

    const juce::String text = label.getText();
    const juce::Justification justification = label.getJustificationType();
    // textEnd estimates where the text stops from its measured width and the justification, so the
    // mark can follow short text rather than sit at the far right.
    const float textWidth = std::min(font.getStringWidthFloat(text), textArea.getWidth());
    float textEnd = textArea.getX() + textWidth;
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        textEnd = textArea.getCentreX() + textWidth * 0.5f;
    else if (justification.testFlags(juce::Justification::right))
        textEnd = textArea.getRight();

    const juce::Colour textColour = label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha);
    g.setColour(textColour);
    g.setFont(font);
    g.drawFittedText(text, textArea.toNearestInt(), justification, 1, label.getMinimumHorizontalScale());

    // The mark sits a gap after the text but never beyond the room kept for it; when text fills
    // its area, the mark starts one gap into that room.
    const float markX = std::min(textEnd + markGap, markRoom.getRight() - markWidth);
    const float markHeight = markWidth * 0.55f;
    // Level with the text's line, wherever the justification puts it.
    float lineCentre = textArea.getY() + font.getHeight() * 0.5f;
    if (justification.testFlags(juce::Justification::verticallyCentred))
        lineCentre = textArea.getCentreY();
    else if (justification.testFlags(juce::Justification::bottom))
        lineCentre = textArea.getBottom() - font.getHeight() * 0.5f;
    const float markY = lineCentre - markHeight * 0.5f;
    juce::Path mark;
    mark.addTriangle(markX, markY, markX + markWidth, markY, markX + markWidth * 0.5f, markY + markHeight);
    // The mark is a downward triangle 55% as tall as it is wide, slightly fainter than the text.
    g.setColour(textColour.withMultipliedAlpha(0.75f));
    g.fillPath(mark);

    g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    g.drawRect(label.getLocalBounds());
}

void CLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                              const juce::Rectangle<float>& body)
{
    juce::Path shape;
    // The body is inset half a pixel so the 1 pixel outline stays inside it, and the allowed area
    // is widened to the tip so the tail can reach it; the tail's base is 8 pixels or 30% of a
    // narrower body.
    shape.addBubble(body.reduced(0.5f), body.getUnion(juce::Rectangle<float>(tip.x, tip.y, 1.0f, 1.0f)), tip,
                    3.0f, std::min(8.0f, body.getWidth() * 0.3f));
    g.setColour(bubble.findColour(juce::BubbleComponent::backgroundColourId));
    g.fillPath(shape);
    g.setColour(bubble.findColour(juce::BubbleComponent::outlineColourId));
    g.strokePath(shape, juce::PathStrokeType(1.0f));
}

juce::Font CLookAndFeel::getValueBubbleFont()
{
    return juce::Font(face::bubbleFontHeight, juce::Font::bold);
}

void CLookAndFeel::drawValueBubbleText(juce::Graphics& g, CValueBubble& bubble, juce::Rectangle<int> area,
                                       const juce::String& text)
{
    g.setColour(bubble.findColour(CValueBubble::textColourId));
    g.setFont(getValueBubbleFont());
    g.drawText(text, area, juce::Justification::centred, false);
}

// Only line breaks at the very start are removed: two leading breaks before a message are dropped,
// and any later breaks stay.
juce::AlertWindow* CLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                   const juce::String& button1, const juce::String& button2,
                                                   const juce::String& button3,
                                                   juce::MessageBoxIconType iconType, int numButtons,
                                                   juce::Component* associatedComponent)
{
    // The window sets its title a blank line above the message already: line breaks that open a
    // message would only push it further down.
    return juce::LookAndFeel_V3::createAlertWindow(title, message.trimCharactersAtStart("\r\n"), button1,
                                                   button2, button3, iconType, numButtons,
                                                   associatedComponent);
}

void CLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));

    // The icon stands whole in the column the window keeps for it, level with the title.
    int iconSpace = 0;
    // Without an icon nothing is reserved and the text keeps its whole area; with one, the text
    // starts alertIconColumn pixels further right.
    const juce::MessageBoxIconType type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        iconSpace = face::alertIconColumn;
        const auto box = juce::Rectangle<float>(static_cast<float>(textArea.getX() + face::alertIconMargin),
                                                static_cast<float>(textArea.getY() + face::alertIconMargin),
                                                face::alertIconSize, face::alertIconSize);
        juce::Path icon;
        juce::Colour colour;
        juce::juce_wchar character = 'i';
        // Warnings get a rounded triangle with "!"; information gets a circle with "i", and every
        // other icon type a circle with "?".
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle(box.getCentreX(), box.getY(), box.getRight(), box.getBottom(), box.getX(),
                             box.getBottom());
            icon = icon.createPathWithRoundedCorners(4.0f);
            colour = face::warningIconColour;
            character = '!';
        }
        else
        {
            icon.addEllipse(box);
            const bool information = type == juce::MessageBoxIconType::InfoIcon;
            colour = information ? face::informationIconColour : face::questionIconColour;
            character = information ? 'i' : '?';
        }
        // The sign is cut out of the shape.
        juce::GlyphArrangement sign;
        // The sign is fitted into the icon's square in bold at 70% of its height, set 8% of the
        // height lower.
        sign.addFittedText(juce::Font(box.getHeight() * 0.7f, juce::Font::bold),
                           juce::String::charToString(character), box.getX(),
                           box.getY() + box.getHeight() * 0.08f, box.getWidth(), box.getHeight(),
                           juce::Justification::centred, 1);
        sign.createPath(icon);
        // The sign's outlines share the shape's path, and the even-odd rule leaves their overlap
        // unfilled, so the background shows through the sign.
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour);
        g.fillPath(icon);
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.withTrimmedLeft(iconSpace).toFloat());

    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(alert.getLocalBounds());
}

void CLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                   double progress, const juce::String& textToShow)
{
    // Flat, in the bar's own colours; an unknown progress shows moving stripes, as JUCE's does.
    const auto area = juce::Rectangle<int>(width, height).toFloat();
    // Corners are 4 pixels round, or a quarter of a thinner bar's height.
    const float corner = std::min(4.0f, area.getHeight() * 0.25f);
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.setColour(background);
    g.fillRoundedRectangle(area, corner);

    // Progress from 0 to 1 fills that share of the width, clipped to the rounded shape; any other
    // value, such as the -1 the loading overlay starts with, shows stripes.
    if (progress >= 0.0 && progress <= 1.0)
    {
        juce::Graphics::ScopedSaveState state(g);
        juce::Path clip;
        clip.addRoundedRectangle(area, corner);
        g.reduceClipRegion(clip);
        g.setColour(foreground);
        g.fillRect(area.withWidth(area.getWidth() * static_cast<float>(progress)));
    }
    else
    {
        // Unknown progress: stripes that move along while the bar repaints on its timer.
        juce::Graphics::ScopedSaveState state(g);
        juce::Path clip;
        clip.addRoundedRectangle(area, corner);
        g.reduceClipRegion(clip);
        // Each stripe is a slanted band as wide as the bar is high, repeated every two heights;
        // the shift cycles over one repeat each second, so a 10 pixel bar moves 5 pixels when the
        // counter's remainder is 250.
        const float stripe = area.getHeight();
        const float shift =
            static_cast<float>(juce::Time::getMillisecondCounter() % 1000u) / 1000.0f * stripe * 2.0f;
        juce::Path stripes;
        // Starting two heights left of the shift keeps the left edge covered for every shift.
        for (float x = -stripe * 2.0f + shift; x < area.getRight(); x += stripe * 2.0f)
            stripes.addQuadrilateral(x, area.getBottom(), x + stripe, area.getBottom(), x + stripe * 2.0f,
                                     area.getY(), x + stripe, area.getY());
        g.setColour(foreground);
        g.fillPath(stripes);
    }
    // The outline is inset half a pixel so the 1 pixel line falls on whole pixels.
    g.setColour(background.darker(0.35f));
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);

    if (textToShow.isNotEmpty())
    {
        g.setColour(juce::Colour(0xd0000000));
        g.setFont(juce::Font(area.getHeight() * 0.6f));
        g.drawText(textToShow, area.toNearestInt(), juce::Justification::centred, false);
    }
}
