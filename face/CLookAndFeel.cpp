#include "CLookAndFeel.h"

#include "FaceConfig.h"

CLookAndFeel::CLookAndFeel()
{
    setColour(juce::TextButton::buttonColourId, face::textButtonColour);
    setColour(juce::ScrollBar::thumbColourId, face::lightGrey);
    setColour(juce::ProgressBar::backgroundColourId, face::progressBackgroundColour);
    setColour(juce::ProgressBar::foregroundColourId, face::progressForegroundColour);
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
    g.drawRect(0, 0, width, height, focused ? 2 : 1);

    const float t = !box.isEnabled() ? 0.3f : (isButtonDown ? 1.2f : 0.5f);
    const juce::Colour buttonColour = box.findColour(juce::ComboBox::buttonColourId);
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

    if (!box.isEnabled())
        return;

    juce::Path arrows;
    arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.25f, bx + bw * 0.7f, by + bh * 0.45f, bx + bw * 0.3f,
                       by + bh * 0.45f);
    arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f, bx + bw * 0.3f,
                       by + bh * 0.55f);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrows);
}

void CLookAndFeel::paintToolbarBackground(juce::Graphics&, int, int, juce::Toolbar&) {}
