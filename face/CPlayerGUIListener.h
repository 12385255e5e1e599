#pragma once

// What the player face needs from the editor: the listener of every kind of control and of the
// face's note state. The editor implements it; a null listener leaves the controls unconnected.
// Message thread only, except the note-state callbacks, which come on whatever thread changed the
// state.

#include "RFaderDelegate.h"

#include <juce_audio_utils/juce_audio_utils.h>

class CPlayerGUIListener : public juce::MidiKeyboardState::Listener,
                           public juce::Slider::Listener,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public RFaderDelegate
{
public:
    // Receives the mouse events of the face's labels (the editor component itself).
    virtual juce::MouseListener& labelMouseListener() = 0;

    // The text the value bubble shows for a knob, fader or combo box being touched; empty shows
    // none.
    virtual juce::String valueTextFor(const juce::Component& /*control*/) { return {}; }
};
