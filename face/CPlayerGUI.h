#pragma once

// The player face: builds the instrument's layout into controls over its face picture, keeps
// every layout attribute on its control as a property for the editor, wires each control to the
// editor, and shows the value of the knob, fader or combo box being touched in a bubble. The
// editor owns it and rebuilds it after every load. Message thread only.

#include "CKnob.h"
#include "CPlayerGUIListener.h"
#include "CPlayerKeyboard.h"
#include "CValueBubble.h"
#include "LayoutMessageBox.h"
#include "RFader.h"
#include "RLevelMeter.h"
#include "ValueBubbleTracker.h"

#include "engine/MInstrument.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstdint>
#include <memory>

class CPlayerGUI : public juce::Component
{
public:
    CPlayerGUI(MInstrument& instrument, CPlayerGUIListener* editor,
               LayoutMessageBox& messageBox = LayoutMessageBox::native());
    ~CPlayerGUI() override;

    // Rebuilds the face from the instrument's layout and face picture.
    void loadLayout();
    // Deletes every control and layout picture.
    void clearLayout();
    // The first layout picture whose image element is named id; a null image when none is.
    juce::Image findImage(int32_t id) const;

    void paint(juce::Graphics& g) override;

    const juce::Image& getBackgroundImage() const { return backgroundImage; }

    // The value bubble shows the touched control's value again (it may have changed meanwhile).
    void refreshValueBubble() { bubbleTracker.refresh(); }
    CValueBubble& getValueBubble() { return valueBubble; }
    ValueBubbleTracker& getBubbleTracker() { return bubbleTracker; }

    // The face's note state, shared by all its keyboards; its listener is the editor.
    juce::MidiKeyboardState keyboardState;

    // The controls by kind, in creation order.
    juce::OwnedArray<CPlayerKeyboard> keyboards;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<juce::Slider> knobs;
    juce::OwnedArray<juce::ComboBox> combos;
    juce::OwnedArray<juce::Button> buttons;
    juce::OwnedArray<RFader> faders;
    juce::OwnedArray<RLevelMeter> meters;
    // The pictures of the layout's images sections, in document order.
    juce::Array<juce::Image> layoutImages;
    // Every control, in document order (which is also their stacking order).
    juce::Array<juce::Component*> components;

private:
    juce::Image decodeFaceImage() const;
    // The layout's document element; null, after telling the user, when the layout cannot be read.
    std::unique_ptr<juce::XmlElement> parseLayout();
    void readElements(const juce::XmlElement& root);
    void readImages(const juce::XmlElement& section);
    juce::Component* createControl(const juce::XmlElement& element);
    void applyAttributes(juce::Component& control, const juce::XmlElement& element);
    void applyTargetAndGroups(juce::Component& control, const juce::XmlElement& element);

    juce::Component* createLabel();
    juce::Component* createKeyboard();
    juce::Component* createKnob(int imageId);
    juce::Component* createCombo(const juce::XmlElement& element);
    juce::Component* createButton(int imageId);
    juce::Component* createFader(int imageId);
    juce::Component* createMeter(int imageId);

    MInstrument& instrument;
    juce::Image backgroundImage;
    juce::TooltipWindow tooltipWindow{nullptr};
    CPlayerGUIListener* editor;
    LayoutMessageBox& messageBox;
    int64_t pixelsLeft = 0;
    CValueBubble valueBubble;
    ValueBubbleTracker bubbleTracker{*this, valueBubble, [this](const juce::Component& control) {
                                         return editor != nullptr ? editor->valueTextFor(control)
                                                                  : juce::String();
                                     }};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CPlayerGUI)
};
