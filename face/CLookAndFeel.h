#pragma once

// The plug-in's look-and-feel: JUCE's version 3 look with the plug-in's colours, smaller popup
// menus and combo box texts, a grey menu bar, no toolbar background, combo boxes whose button a
// transparent button colour hides, keys lit in the face's accent, knobs drawn as an indicator and
// a thin value arc over the knob the face picture shows, a mark on the labels that open a list,
// the value bubble in the colours of the built-in face, alert boxes with their whole icon and no
// blank line above their message, and a flat progress bar. The processor owns one and makes it
// the default. Message thread only.

#include "CValueBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CLookAndFeel : public juce::LookAndFeel_V3, public CValueBubble::LookAndFeelMethods
{
public:
    CLookAndFeel();

    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;

    void drawBubble(juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    juce::Font getValueBubbleFont() override;
    void drawValueBubbleText(juce::Graphics& g, CValueBubble& bubble, juce::Rectangle<int> area,
                             const juce::String& text) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CLookAndFeel)
};
