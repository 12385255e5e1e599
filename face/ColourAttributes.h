#pragma once

// The fourteen JUCE colours a layout element may set. Each one's attribute name is its colour id
// plus 100, in decimal; the face reads them in this order.

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

namespace face
{
inline constexpr int colourAttributeOffset = 100;

inline constexpr std::array<int, 14> layoutColourIds = {
    juce::Slider::rotarySliderOutlineColourId,
    juce::Slider::rotarySliderFillColourId,
    juce::TextButton::buttonColourId,
    juce::TextButton::buttonOnColourId,
    juce::Label::textColourId,
    juce::MidiKeyboardComponent::whiteNoteColourId,
    juce::MidiKeyboardComponent::blackNoteColourId,
    juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
    juce::MidiKeyboardComponent::keySeparatorLineColourId,
    juce::ComboBox::textColourId,
    juce::ComboBox::outlineColourId,
    juce::ComboBox::buttonColourId,
    juce::ComboBox::arrowColourId,
    juce::ComboBox::backgroundColourId,
};

// Layout documents name these colours by number: the ids must never move.
static_assert(layoutColourIds[0] + colourAttributeOffset == 16782198);
static_assert(layoutColourIds[1] + colourAttributeOffset == 16782197);
static_assert(layoutColourIds[2] + colourAttributeOffset == 16777572);
static_assert(layoutColourIds[3] + colourAttributeOffset == 16777573);
static_assert(layoutColourIds[4] + colourAttributeOffset == 16777957);
static_assert(layoutColourIds[5] + colourAttributeOffset == 16797796);
static_assert(layoutColourIds[6] + colourAttributeOffset == 16797797);
static_assert(layoutColourIds[7] + colourAttributeOffset == 16797799);
static_assert(layoutColourIds[8] + colourAttributeOffset == 16797798);
static_assert(layoutColourIds[9] + colourAttributeOffset == 16779876);
static_assert(layoutColourIds[10] + colourAttributeOffset == 16780388);
static_assert(layoutColourIds[11] + colourAttributeOffset == 16780644);
static_assert(layoutColourIds[12] + colourAttributeOffset == 16780900);
static_assert(layoutColourIds[13] + colourAttributeOffset == 16780132);

inline juce::String colourAttributeName(int colourId)
{
    return juce::String(colourId + colourAttributeOffset);
}
} // namespace face
