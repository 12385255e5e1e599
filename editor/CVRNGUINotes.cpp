// Notes: the on-screen keyboard and note buttons played into the engine, and notes (the host's
// and the note buttons' own) shown on the keyboard and on every note button of their note.

#include "CVRNGUI.h"

#include "CNoteButtonMessage.h"
#include "ControlBinding.h"
#include "EditorConfig.h"

#include "plugin/CVRN.h"

void CVRNGUI::handleNoteOn(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity)
{
    // The keyboard state tells of host notes too, which the engine has already been given.
    if (showingHostNotes || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    // Rounded, so that a velocity comes back whole from the keyboard state's 0-to-1 form.
    const int engineVelocity = juce::jlimit(1, 127, juce::roundToInt(velocity * 127.0f));
    processor.instrument.postMidiEvent(0x90, midiChannel - 1, midiNoteNumber, engineVelocity, -1);
}

void CVRNGUI::handleNoteOff(juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float)
{
    if (showingHostNotes || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    processor.instrument.postMidiEvent(0x80, midiChannel - 1, midiNoteNumber, 0, -1);
}

void CVRNGUI::postNoteButtonMessage(const juce::MidiMessage& message)
{
    postMessage(new CNoteButtonMessage(message));
}

void CVRNGUI::handleMessage(const juce::Message& message)
{
    if (const auto* note = dynamic_cast<const CNoteButtonMessage*>(&message))
        showNoteOnButtons(note->message);
}

void CVRNGUI::showNoteOnButtons(const juce::MidiMessage& message)
{
    if (playerFace == nullptr)
        return;
    const bool down = message.isNoteOn();
    for (juce::Button* button : playerFace->buttons)
    {
        if (binding::numericTargetOf(*button) != editor::button::note)
            continue;
        const juce::var note = button->getProperties()[editor::noteProperty];
        if (note.isVoid() || static_cast<int>(note) != message.getNoteNumber())
            continue;
        // The button's own state handling sees the name and plays nothing.
        button->setName(editor::reflectingName);
        button->setState(down ? juce::Button::buttonDown : juce::Button::buttonNormal);
        button->setName({});
    }
}

void CVRNGUI::playNoteButton(juce::Button& button, int note, bool down)
{
    // Through the keyboard state, so that the key moves too; its listener (this editor) plays it.
    const juce::MidiMessage message =
        down ? juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(editor::noteButtonVelocity))
             : juce::MidiMessage::noteOff(1, note);
    playerFace->keyboardState.processNextMidiEvent(message);
    button.getProperties().set(editor::wasDownProperty, down);
    postNoteButtonMessage(message);
}

void CVRNGUI::showHostNotes()
{
    if (playerFace == nullptr)
        return;
    showingHostNotes = true;
    processor.hostNotes.drain(
        [this](const HostNoteQueue::Note& note)
        {
            const juce::MidiMessage message(note.status, note.note, note.velocity);
            playerFace->keyboardState.processNextMidiEvent(message);
            showNoteOnButtons(message);
        });
    showingHostNotes = false;
}
