#pragma once

// Fixed sizes, limits, colours and texts of the player face, in one place.

#include <juce_audio_utils/juce_audio_utils.h>

#include <cstddef>
#include <cstdint>

namespace face
{
// Face and control sizes a layout gives when it names none.
inline constexpr int defaultFaceWidth = 600;
inline constexpr int defaultFaceHeight = 250;
inline constexpr int defaultControlSize = 50;

// Limits of what a layout may ask for. Real faces stay far below every one of them; a layout that
// goes beyond is clamped or has the surplus skipped, so that a hostile document can neither crash
// the face nor make it allocate without bound.
inline constexpr int maxFaceSize = 8192;               // face width and height, in pixels
inline constexpr int maxControlSize = 8192;            // control width and height
inline constexpr int maxControlPosition = 16384;       // control x and y, either sign
inline constexpr int maxControls = 4096;               // control elements read from one layout
inline constexpr int maxLayoutImages = 1024;           // pictures read from the images sections
inline constexpr int maxNestingDepth = 256;            // element nesting the parser is allowed to see
inline constexpr int64_t maxLayoutElements = 65536;    // elements of one layout, of any kind
inline constexpr int64_t maxLayoutAttributes = 262144; // attributes of all its elements together
inline constexpr int64_t maxImageFileBytes = 32 << 20; // one picture file, as declared in base-64
inline constexpr int maxImageSide = 32768;             // picture width or height
inline constexpr int64_t maxImagePixels = 16 << 20;    // one decoded picture
inline constexpr int64_t maxLayoutPixels = 64 << 20;   // all pictures of one layout together

// Label fonts.
inline constexpr float defaultFontHeight = 12.0f;
inline constexpr float minFontHeight = 0.1f;
inline constexpr float maxFontHeight = 10000.0f;
inline constexpr const char* defaultTypefaceName = "<Sans-Serif>";

// Buttons: a note attribute that reads as 0 plays middle C.
inline constexpr int defaultButtonNote = 60;

// The face's own paint and the grey of a knob without a picture.
inline const juce::Colour lightGrey{0xffd3d3d3};

// Level meters.
inline constexpr float meterMinimumDb = -30.0f;
inline constexpr float meterFallDbPerTick = 1.0f;
inline constexpr int meterTickMs = 50;

// Faders.
inline constexpr float faderDefaultValue = 1.0f;

// Busy overlay and spinner. The spinner, the hint below it and the progress bar below that form
// a column centred in the overlay.
inline constexpr int spinnerSize = 50;
inline constexpr int overlayColumnHeight = 125;
inline constexpr int overlayGap = 10;
inline constexpr int hintHeight = 50;
inline constexpr int progressBarMargin = 50;
inline constexpr int progressBarHeight = 25;
inline constexpr int spinnerTickMs = 75;
inline constexpr int petalFadeMs = 500;
inline constexpr float petalAngleStep = 0.0833f;
inline const juce::Colour petalColour{0xff808080};
inline constexpr float petalRingAlpha = 0.3f;
inline constexpr float litPetalAlpha = 0.8f;

// The value bubble: its gap to the control (which its arrow bridges), the room around its text.
inline constexpr int bubbleDistance = 7;
inline constexpr int bubbleArrowLength = 5;
inline constexpr float bubbleFontHeight = 12.0f;
inline constexpr int bubblePaddingX = 7;
inline constexpr int bubblePaddingY = 3;

// The property the editor sets on the labels that open a list when clicked; the look-and-feel
// then draws a small down-pointing mark after their text.
inline constexpr const char* opensMenuProperty = "opensMenu";

// Alert boxes: JUCE keeps a column of this width left of the message for the icon, which is
// drawn whole inside it; its colours are JUCE's own.
inline constexpr int alertIconColumn = 80;
inline constexpr int alertIconMargin = 6;
inline constexpr float alertIconSize = 48.0f;
inline const juce::Colour informationIconColour{0x605555ff};
inline const juce::Colour questionIconColour{0x40b69900};
inline const juce::Colour warningIconColour{0x55ff5555};

// The look-and-feel.
inline constexpr float popupMenuFontHeight = 15.0f;
inline constexpr float comboFontHeight = 14.0f;
inline const juce::Colour textButtonColour{0xfffffafa};         // snow
inline const juce::Colour progressBackgroundColour{0xff00ffff}; // cyan
inline const juce::Colour progressForegroundColour{0xff87ceeb}; // sky blue

// Texts the user sees.
inline constexpr const char* productName = "Vornel";
inline constexpr const char* layoutFormatErrorTitle = "Layout XML Format Error";
inline constexpr const char* noPlayerNodeMessage = "No Player Node found";
inline constexpr const char* pleaseWaitText = "Please wait...";
inline constexpr const char* tooDeepMessage = "the elements are nested too deeply";
inline constexpr const char* tooLargeMessage = "the layout has too many elements or attributes";

// The layout's element names, compared without regard to case.
inline constexpr const char* playerElement = "Player";
inline constexpr const char* imagesElement = "Images";

// The property that names a layout picture's image element.
inline constexpr const char* imagePathProperty = "path";
} // namespace face
