#pragma once

// A rotary knob drawn from a filmstrip: equal square frames side by side or stacked, one per
// position from the lowest value to the highest. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CKnob : public juce::Slider
{
public:
    CKnob();

    // Takes the filmstrip and sizes the knob to one frame, keeping its position.
    void setImage(const juce::Image& picture);
    const juce::Image& getImage() const { return image; }

    int getNumFrames() const { return numFrames; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    bool areFramesVertical() const { return framesVertical; }
    // The frame shown for the knob's current value.
    int getCurrentFrame() const;

    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool framesVertical = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CKnob)
};
