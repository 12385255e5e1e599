/*
 * Sizes and paints the bubble's text with the look-and-feel's methods when it implements them, or
 * else as plain centred text in a fallback font and colour.
 */
#include "CValueBubble.h"

#include "FaceConfig.h"

CValueBubble::CValueBubble()
{
    setAlwaysOnTop(true);
}

void CValueBubble::showText(juce::Component& control, const juce::String& newText)
{
    const bool changed = newText != text;
    text = newText;
    // Beside a fader, above or below anything else, so that neighbouring knobs stay in view.
    const bool tall = control.getHeight() > 2 * control.getWidth();
    // A fader 20 wide and 100 tall gives 100 > 40, so the bubble goes left or right of it.
    setAllowedPlacement(tall ? (left | right) : (above | below));
    setPosition(&control, face::bubbleDistance, face::bubbleArrowLength);
    if (changed)
        repaint();
}

juce::Font CValueBubble::font() const
{
    if (auto* look = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
        return look->getValueBubbleFont();
    return juce::Font(face::bubbleFontHeight);
}

void CValueBubble::getContentSize(int& width, int& height)
{
    const juce::Font shown = font();
    width = juce::roundToInt(shown.getStringWidthFloat(text)) + 2 * face::bubblePaddingX;
    height = juce::roundToInt(shown.getHeight()) + 2 * face::bubblePaddingY;
}

void CValueBubble::paintContent(juce::Graphics& g, int width, int height)
{
    if (auto* look = dynamic_cast<LookAndFeelMethods*>(&getLookAndFeel()))
    {
        look->drawValueBubbleText(g, *this, {width, height}, text);
        return;
    }
    // White unless the bubble or its look-and-feel sets textColourId.
    g.setColour(isColourSpecified(textColourId) || getLookAndFeel().isColourSpecified(textColourId)
                    ? findColour(textColourId)
                    : juce::Colours::white);
    g.setFont(font());
    g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
}
