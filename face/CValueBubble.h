#pragma once

// The face's value bubble: a small speech bubble beside a knob, fader or combo box that shows the
// value the control stands at while it is being touched. Its shape, colours and text are the
// look-and-feel's. It is a child of the face only while it shows. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CValueBubble : public juce::BubbleComponent
{
public:
    // Besides BubbleComponent's background and outline colours.
    enum ColourIds
    {
        textColourId = 0x56524e01
    };

    // What a look-and-feel implements to draw the bubble's text; others get a plain text.
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual juce::Font getValueBubbleFont() = 0;
        virtual void drawValueBubbleText(juce::Graphics& g, CValueBubble& bubble, juce::Rectangle<int> area,
                                         const juce::String& text) = 0;
    };

    CValueBubble();

    // Sets the text and points at the control, which must share the bubble's parent.
    void showText(juce::Component& control, const juce::String& newText);
    const juce::String& getText() const { return text; }

protected:
    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;

private:
    juce::Font font() const;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CValueBubble)
};
