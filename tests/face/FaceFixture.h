#pragma once

// Builds player faces from layout text written in a test, with a recorder in place of the
// message box and of the editor, and makes the small pictures the layouts embed.

#include "face/CPlayerGUI.h"
#include "resources/DefaultLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class RecordingMessageBox : public LayoutMessageBox
{
public:
    void show(const juce::String& title, const juce::String& message) override
    {
        shown.push_back({title, message});
    }

    std::vector<std::pair<juce::String, juce::String>> shown;
};

class RecordingEditor : public CPlayerGUIListener, public juce::MouseListener
{
public:
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float) override
    {
        notesOn.push_back({channel, note});
    }
    void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override {}
    void sliderValueChanged(juce::Slider*) override { ++sliderChanges; }
    void buttonClicked(juce::Button*) override { ++buttonClicks; }
    void comboBoxChanged(juce::ComboBox*) override { ++comboChanges; }
    void faderValueChanged(RFader* fader, bool notDragging) override
    {
        faderChanges.push_back({fader->getValue(), notDragging});
    }
    juce::MouseListener& labelMouseListener() override { return *this; }
    juce::String valueTextFor(const juce::Component& control) override
    {
        return valueText != nullptr ? valueText(control) : juce::String();
    }

    // What the value bubble shows; none when unset.
    std::function<juce::String(const juce::Component&)> valueText;

    std::vector<std::pair<int, int>> notesOn;
    std::vector<std::pair<float, bool>> faderChanges;
    int sliderChanges = 0;
    int buttonClicks = 0;
    int comboChanges = 0;
};

// A mouse event on a control at point, as its mouse listeners receive it; buttons held when
// buttonDown.
juce::MouseEvent mouseAt(juce::Component& control, juce::Point<float> point, bool buttonDown = false);

// A picture of w x h in one colour, as PNG bytes.
juce::MemoryBlock pngBytes(int w, int h, juce::Colour colour = juce::Colours::red);
// An image element of the layout: <id>base-64 of the picture</id>.
std::string imageElement(const std::string& id, int w, int h, juce::Colour colour = juce::Colours::red);
// A whole layout: <Player width height> body </Player>.
std::string playerLayout(const std::string& body, int width = 400, int height = 300);

class FaceTest : public ::testing::Test
{
protected:
    // Builds the face from layout text (and optionally a face picture) and returns it.
    CPlayerGUI& build(const std::string& layout, const juce::MemoryBlock& facePicture = {});
    CPlayerGUI& face() { return *playerFace; }
    juce::Component& control(int index) { return *playerFace->components[index]; }
    const juce::NamedValueSet& properties(int index) { return control(index).getProperties(); }

    MInstrument instrument{resources::defaultLayoutXml}; // as the processor makes it
    RecordingMessageBox messageBox;
    RecordingEditor editor;
    std::unique_ptr<CPlayerGUI> playerFace;
};
