/*
 * The value maps linearly onto the handle's top over the travel, mouse and wheel input map back
 * through valueForHandleTop, and only changeByUser tells the delegate.
 */
#include "RFader.h"

#include "FaceConfig.h"

RFader::RFader() : value(face::faderDefaultValue), defaultValue(face::faderDefaultValue) {}

void RFader::setImage(const juce::Image& picture)
{
    if (picture != image)
        image = picture;
    repaint();
}

void RFader::setValue(float newValue)
{
    value = juce::jlimit(0.0f, 1.0f, newValue);
    repaint();
}

int RFader::getTravel() const
{
    return getHeight() - image.getHeight();
}

// Example: height 100 and a 20-pixel handle give travel 80; value 0.25 puts the top at 60.
int RFader::getHandleTop() const
{
    // Without travel the handle stays at the top.
    return static_cast<int>((1.0f - value) * static_cast<float>(juce::jmax(0, getTravel())));
}

float RFader::valueForHandleTop(int y) const
{
    const int travel = getTravel();
    if (travel <= 0)
        return value;
    return 1.0f - static_cast<float>(y) / static_cast<float>(travel);
}

void RFader::paint(juce::Graphics& g)
{
    if (!image.isValid())
        return;
    // Draws nothing while the fader or any of its ancestors is disabled.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return;
    g.drawImageAt(image, 0, getHandleTop());
}

void RFader::mouseDown(const juce::MouseEvent& e)
{
    const int y = juce::roundToInt(e.position.y);
    const int top = getHandleTop();
    // A press on the handle starts a drag; a press elsewhere is handled on release.
    if (top <= y && y <= top + image.getHeight())
    {
        dragging = true;
        dragStart = top;
    }
}

void RFader::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    // Measured from where the press began, so the handle keeps its offset under the pointer.
    const int distance = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    changeByUser(valueForHandleTop(distance + dragStart), false);
}

void RFader::mouseUp(const juce::MouseEvent& e)
{
    // A click off the handle moves it so its top edge is at the release point.
    if (!dragging)
        changeByUser(valueForHandleTop(static_cast<int>(e.position.y)), true);
    dragging = false;
}

void RFader::mouseDoubleClick(const juce::MouseEvent&)
{
    changeByUser(defaultValue, true);
}

void RFader::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    changeByUser(value + wheel.deltaY, true);
}

void RFader::changeByUser(float newValue, bool notDragging)
{
    if (newValue == value)
        return;
    value = juce::jlimit(0.0f, 1.0f, newValue);
    repaint();
    if (delegate != nullptr)
        delegate->faderValueChanged(this, notDragging);
}
