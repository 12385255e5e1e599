#pragma once

// The plug-in's look-and-feel: JUCE's version 3 look with the plug-in's colours, smaller popup
// menus, a grey menu bar, no toolbar background, and combo boxes whose button a transparent button
// colour hides. The processor owns one and makes it the default. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CLookAndFeel : public juce::LookAndFeel_V3
{
public:
    CLookAndFeel();

    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics& g, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent& menuBar) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar& toolbar) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CLookAndFeel)
};
