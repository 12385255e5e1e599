#pragma once

// Drawing helpers shared by the pictures of the built-in face and of the demo's face: brushed
// metal panels, recessed wells, knob scales, captions and the pictures of single controls.

#include "face/FaceStyle.h"

#include <juce_graphics/juce_graphics.h>

namespace facegen
{
// The palette every picture shares, which the look-and-feel draws in too.
namespace palette = face::style;

juce::Font captionFont(float height, bool bold = true);

// The instrument body: a dark vertical gradient with a faint brushed grain.
void fillBody(juce::Graphics& g, juce::Rectangle<float> area, juce::uint32 grainSeed);

// A title strip along the top of area, with its accent line underneath.
void drawTitleStrip(juce::Graphics& g, juce::Rectangle<float> strip, const juce::String& brand,
                    const juce::String& subtitle);

// A rounded recess, darker than the body, with a shadow along its top and a light lower edge.
void drawWell(juce::Graphics& g, juce::Rectangle<float> area, float corner,
              juce::Colour fill = palette::well);

// A section frame: a thin rounded outline with its title set into the top edge.
void drawSection(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);

// Spaced capitals centred at (centreX, top).
void drawCaption(juce::Graphics& g, const juce::String& text, float centreX, float top, float height,
                 juce::Colour colour = palette::caption);

// The scale behind a knob: a dark socket and tick marks over the knob's 270 degree travel.
void drawKnobScale(juce::Graphics& g, juce::Point<float> centre, float knobRadius, int ticks);

// A knob's machined cap filling area, without a pointer.
void drawKnobCap(juce::Graphics& g, juce::Rectangle<float> area);

// A knob filmstrip of frames stacked top to bottom, each size x size, pointer from 7:30 to 4:30.
juce::Image makeKnobFilmstrip(int size, int frames);

// A fader handle: a grooved cap of width x height.
juce::Image makeFaderHandle(int width, int height);

// A vertical LED meter at full level: segments from green at the bottom to red at the top.
juce::Image makeLedMeter(int width, int height, int segments);
void drawLedMeter(juce::Graphics& g, juce::Rectangle<float> area, int segments);

// A raised button with its caption, as the face picture shows it under a picture button.
void drawButtonBody(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption,
                    juce::Colour body);

// The two frames (normal, pressed or on) of a picture button laid over a body the face picture
// draws: nothing at rest, so that the sharp body and caption show; pushed in and lit when pressed.
juce::Image makeButtonOverlay(int width, int height);

// A round lamp that a fade-mode meter shows with the level's opacity.
juce::Image makeLamp(int size, juce::Colour colour);

// Two frames side by side (normal, pressed) of a square button carrying an arrow.
juce::Image makeArrowButton(int size, bool pointsRight);

void writePng(const juce::Image& image, const juce::File& file);
} // namespace facegen
