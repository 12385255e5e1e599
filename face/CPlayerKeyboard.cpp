#include "CPlayerKeyboard.h"

CPlayerKeyboard::CPlayerKeyboard(juce::MidiKeyboardState& noteState)
    : juce::MidiKeyboardComponent(noteState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
}

void CPlayerKeyboard::setShowNoteNames(bool shouldShow)
{
    showNoteNames = shouldShow;
    repaint();
}

juce::String CPlayerKeyboard::getWhiteNoteText(int midiNoteNumber)
{
    if (!showNoteNames)
        return {};
    return juce::MidiKeyboardComponent::getWhiteNoteText(midiNoteNumber);
}
