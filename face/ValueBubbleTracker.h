#pragma once

// Shows the face's value bubble while a knob, fader or combo box is being touched: while the
// pointer rests on it, and while it is dragged or turned with the wheel. Nothing shows when
// nothing is touched. The text comes from a function (the editor's); an empty text shows no
// bubble. Message thread only.

#include "CValueBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ValueBubbleTracker : public juce::MouseListener
{
public:
    using TextFunction = std::function<juce::String(const juce::Component&)>;

    // The bubble is shown as a child of face, beside controls that are children of face too.
    ValueBubbleTracker(juce::Component& face, CValueBubble& bubble, TextFunction textFor);

    // Watches the pointer over the control.
    void track(juce::Component& control);
    // Hides the bubble and forgets the control it points at; before controls are deleted.
    void forgetAll();
    // Shows the touched control's text again: its value may have changed by other means.
    void refresh();
    // The control the bubble points at while it shows, else null.
    juce::Component* getTouchedControl() const;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void show(juce::Component& control);
    void hide();

    juce::Component& face;
    CValueBubble& bubble;
    TextFunction textFor;
    juce::Component::SafePointer<juce::Component> touched;
};
