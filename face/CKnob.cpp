/*
 * Shows a knob as one frame of a filmstrip: setImage measures the strip once, getCurrentFrame maps
 * the value to a frame, and paint copies that frame's square out of the strip.
 */
#include "CKnob.h"

#include "FaceConfig.h"

CKnob::CKnob() : juce::Slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    setRange(0.0, 1.0, 0.0);
}

void CKnob::setImage(const juce::Image& picture)
{
    image = picture;
    const int w = image.getWidth();
    const int h = image.getHeight();
    // A 320 x 32 strip gives 10 frames side by side and a 32 x 320 one gives 10 stacked; a square
    // picture is one stacked frame.
    if (!image.isValid() || w <= 0 || h <= 0)
    {
        numFrames = frameWidth = frameHeight = 0;
        framesVertical = false;
    }
    else if (w > h)
    {
        numFrames = w / h;
        frameWidth = frameHeight = h;
        framesVertical = false;
    }
    else
    {
        numFrames = h / w;
        frameWidth = frameHeight = w;
        framesVertical = true;
    }
    setSize(frameWidth, frameHeight);
    repaint();
}

int CKnob::getCurrentFrame() const
{
    if (numFrames <= 0)
        return 0;
    // The first frame covers the values below 2 / numFrames and the last one only the maximum.
    const double step = getMaximum() / numFrames;
    // With 4 frames and a maximum of 1, a value of 0.3 gives 1, lowered to frame 0, and 1.0 gives
    // 4, lowered to 3.
    int frame = static_cast<int>(getValue() / step);
    if (frame > 0)
        --frame;
    return juce::jlimit(0, numFrames - 1, frame);
}

void CKnob::paint(juce::Graphics& g)
{
    if (numFrames <= 0)
    {
        g.fillAll(face::lightGrey);
        return;
    }
    const int frame = getCurrentFrame();
    const int sourceX = framesVertical ? 0 : frameWidth * frame;
    const int sourceY = framesVertical ? frameHeight * frame : 0;
    g.drawImage(image, 0, 0, frameWidth, frameHeight, sourceX, sourceY, frameWidth, frameHeight);
}
