#pragma once

// A vertical fader whose handle is a picture: value 1 puts the handle at the top, 0 at the bottom.
// Changes made by the user reach the delegate; values set by the program do not. Message thread only.

#include "RFaderDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class RFader : public juce::Component, public juce::SettableTooltipClient
{
public:
    RFader();

    void setImage(const juce::Image& picture);
    const juce::Image& getImage() const { return image; }

    float getValue() const { return value; }
    // Sets the value, clamped to 0..1, and repaints; the delegate is not told.
    void setValue(float newValue);

    void setDelegate(RFaderDelegate* newDelegate) { delegate = newDelegate; }

    // Pixels the handle can move: the fader's height less the handle's. 0 or less means none.
    int getTravel() const;
    int getHandleTop() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    // Takes a value the user asked for: when it differs, clamps, repaints and tells the delegate.
    void changeByUser(float newValue, bool notDragging);
    // The value that puts the handle's top edge at y.
    float valueForHandleTop(int y) const;

    juce::Image image;
    float value;
    int dragStart = 0;
    bool dragging = false;
    float defaultValue;
    RFaderDelegate* delegate = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RFader)
};
