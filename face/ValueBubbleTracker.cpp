/*
 * Listens to the mouse events of each tracked control and turns them into showing or hiding one
 * bubble. show asks the text function for the text, moves the bubble into face when needed and
 * records the touched control. hide clears that control and takes the bubble out of face. touched
 * is a SafePointer, so a deleted control reads as null.
 */
#include "ValueBubbleTracker.h"

ValueBubbleTracker::ValueBubbleTracker(juce::Component& faceToShowOn, CValueBubble& bubbleToShow,
                                       TextFunction textFunction)
    : face(faceToShowOn), bubble(bubbleToShow), textFor(std::move(textFunction))
{
}

void ValueBubbleTracker::track(juce::Component& control)
{
    // With false, events of the control's own children are not passed on, so eventComponent is the
    // tracked control itself.
    control.addMouseListener(this, false);
}

void ValueBubbleTracker::forgetAll()
{
    hide();
}

void ValueBubbleTracker::refresh()
{
    if (touched != nullptr)
        show(*touched);
}

juce::Component* ValueBubbleTracker::getTouchedControl() const
{
    return touched.getComponent();
}

void ValueBubbleTracker::show(juce::Component& control)
{
    const juce::String text = textFor != nullptr ? textFor(control) : juce::String();
    // A control with no text and a control that is not a direct child of face both hide the bubble
    // and clear touched.
    if (text.isEmpty() || control.getParentComponent() != &face)
    {
        hide();
        return;
    }
    touched = &control;
    if (bubble.getParentComponent() != &face)
        face.addChildComponent(bubble);
    bubble.showText(control, text);
    bubble.setVisible(true);
    bubble.toFront(false);
}

void ValueBubbleTracker::hide()
{
    touched = nullptr;
    bubble.setVisible(false);
    if (bubble.getParentComponent() == &face)
        face.removeChildComponent(&bubble);
}

void ValueBubbleTracker::mouseEnter(const juce::MouseEvent& e)
{
    show(*e.eventComponent);
}

void ValueBubbleTracker::mouseMove(const juce::MouseEvent& e)
{
    if (touched != e.eventComponent)
        show(*e.eventComponent);
}

void ValueBubbleTracker::mouseExit(const juce::MouseEvent& e)
{
    // A drag that leaves the control keeps the bubble until the button comes up.
    if (touched == e.eventComponent && !e.mods.isAnyMouseButtonDown())
        hide();
}

void ValueBubbleTracker::mouseDown(const juce::MouseEvent& e)
{
    show(*e.eventComponent);
}

void ValueBubbleTracker::mouseDrag(const juce::MouseEvent& e)
{
    show(*e.eventComponent);
}

void ValueBubbleTracker::mouseUp(const juce::MouseEvent& e)
{
    // A drag released outside the control ends here, hiding the bubble that mouseExit kept.
    if (e.eventComponent->getLocalBounds().contains(e.getPosition()))
        show(*e.eventComponent);
    else
        hide();
}

void ValueBubbleTracker::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    show(*e.eventComponent);
}
