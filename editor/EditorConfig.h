#pragma once

// Fixed numbers and texts of the editor: its size and colour, its timers, the control properties
// it reads, the target ids of every kind of control and the texts it shows.

#include <juce_graphics/juce_graphics.h>

namespace editor
{
// The window before a face is built, and when the library holds no instrument.
inline constexpr int defaultWidth = 600;
inline constexpr int defaultHeight = 250;
inline const juce::Colour background{0xffd3d3d3}; // light grey

// The meters, host notes and instrument changes are looked at this often once the face is built.
inline constexpr int timerIntervalMs = 50;
// The busy overlay's progress bar follows the load this often.
inline constexpr int progressIntervalMs = 100;

// Meter levels: the quietest level a meter is given, and the peaks it can read (1 to 32: output
// channels, 33: the loudest left channel, 34: the loudest right channel).
inline constexpr float silentDb = -100.0f;
inline constexpr int firstMeterTarget = 1;
inline constexpr int lastMeterTarget = 34;

// The properties the face keeps on each control.
inline constexpr const char* targetProperty = "2";
inline constexpr const char* groupMaskProperty = "9";
inline constexpr const char* noteProperty = "10";
inline constexpr const char* wasDownProperty = "wasDown";
// The name a note button carries while it shows a note it did not play itself.
inline constexpr const char* reflectingName = "reflecting";

// Notes played by note buttons: channel 1 (0 counted from 0), this velocity.
inline constexpr int noteButtonVelocity = 100;
inline constexpr int firstButtonNote = 1;
inline constexpr int lastButtonNote = 127;

// Controllers: knob targets from 200 send controller (target - 200); the layout uses 0 to 127.
inline constexpr int firstControllerTarget = 200;
inline constexpr int lastControllerTarget = 327;
// The panic button silences through the engine's own all-sound-off controller.
inline constexpr int allSoundOffController = 120;

// Knob and fader targets.
namespace knob
{
inline constexpr int glideTime = 1;
inline constexpr int volume = 2;
inline constexpr int pan = 3;
inline constexpr int lfoRate = 4;
inline constexpr int lfoDepth = 5;
inline constexpr int reverbLevel = 6;
inline constexpr int velocityFloor = 7;
inline constexpr int velocityOffset = 8;
inline constexpr int pitchBend = 9;
inline constexpr int groupVolume = 100;
inline constexpr int attackOffset = 101;
inline constexpr int decayOffset = 102;
inline constexpr int sustainOffset = 103;
inline constexpr int releaseOffset = 104;
inline constexpr int releaseTriggerFade = 105;
inline constexpr int groupPan = 106;
} // namespace knob

// Combo box targets.
namespace combo
{
inline constexpr int interpolation = 1;
inline constexpr int velocityCurve = 2;
inline constexpr int voiceMode = 3;
inline constexpr int lfoShape = 4;
inline constexpr int lfoDestination = 5;
inline constexpr int lfoDepthSource = 6;
inline constexpr int activation = 100;
inline constexpr int selection = 101;
inline constexpr int output = 102;
inline constexpr int lastOutput = 15;
} // namespace combo

// Button targets.
namespace button
{
inline constexpr int instrumentList = 1;
inline constexpr int groupList = 2;
inline constexpr int loadInstrument = 3;
inline constexpr int previousInstrument = 4;
inline constexpr int nextInstrument = 5;
inline constexpr int previousGroup = 6;
inline constexpr int nextGroup = 7;
inline constexpr int information = 8;
inline constexpr int panic = 9;
inline constexpr int note = 10;
inline constexpr int releaseTrigger = 100;
inline constexpr int disabled = 101;
inline constexpr int groupActive = 102;
} // namespace button

// Label targets.
namespace label
{
inline constexpr int instrumentName = 1;
inline constexpr int currentGroupName = 2;
inline constexpr int activeGroupNames = 3;
} // namespace label

// Texts the user sees.
inline constexpr const char* noInstrumentsText = "Cannot find any instruments.";
inline constexpr const char* instrumentListHeader = "Instrument List";
inline constexpr const char* groupListHeader = "Group List";
inline constexpr const char* openInstrumentTitle = "Open Instrument";
inline constexpr const char* loadInstrumentTitle = "Load Instrument";
// The last item of the instrument list: the "Open Instrument" chooser, for files outside the library.
inline constexpr const char* openInstrumentItem = "Open Instrument...";
// Shown when something other than one instrument file is dropped on the window, around the
// patterns of the files it opens: "Drop one instrument file (*.vrq;*.sfz) to open it."
inline constexpr const char* dropRefusedStart = "Drop one instrument file (";
inline constexpr const char* dropRefusedEnd = ") to open it.";
inline constexpr const char* vendorLine = "Vendor: ";
inline constexpr const char* noInstrumentLoaded = "No instrument loaded";
inline constexpr const char* engineVersionLine = "Engine Version: ";
inline constexpr const char* playerVersionLine = "Player Version: ";
inline constexpr const char* playerVersion = "2.40";

// The note across the top of the window that lists the samples a load left out.
namespace notice
{
inline constexpr const char* headingStart = "Samples not found, left out of ";
inline constexpr const char* headingEnd = ":";
inline constexpr const char* andMore = "and ";
inline constexpr const char* more = " more";
inline constexpr const char* dismissText = "Dismiss";
inline constexpr int maxSamplesShown = 6; // lines of samples, the last one counting the rest
inline constexpr int lineHeight = 18;
inline constexpr int margin = 6;
inline constexpr int indent = 12;
inline constexpr int buttonWidth = 70;
inline const juce::Colour background{0xf0fff4d6}; // pale yellow
inline const juce::Colour border{0xffc8a040};
inline const juce::Colour text{0xff202020};
} // namespace notice
} // namespace editor
