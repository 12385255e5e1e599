#pragma once

// Fixed sizes, limits, defaults and texts of the sound engine, in one place.

#include <cfloat>
#include <chrono>
#include <cstdint>

// Block rendering gives the per-sample renderer's output to the bit only where every float and
// double operation is rounded to its own type, as SSE arithmetic does. Arithmetic kept wider
// between operations (x87's) rounds a chain of sums differently from the same sums stored each
// time: the engine is not built that way.
static_assert(FLT_EVAL_METHOD == 0, "the engine must be compiled for SSE arithmetic (-msse2 -mfpmath=sse)");

namespace engine
{
inline constexpr int keyCount = 128;
inline constexpr int controllerCount = 128;

inline constexpr int defaultStreamBufferFrames = 44100;
inline constexpr int defaultPolyphony = 32;
inline constexpr float defaultSampleRate = 44100.0f;
inline constexpr int defaultLastNote = 60;
inline constexpr int defaultBendRange = 2;
inline constexpr uint8_t defaultNoteVelocity = 127;

inline constexpr int32_t defaultInterpolation = 2;
inline constexpr int32_t defaultLfoDestination = 1;
inline constexpr int32_t defaultLfoDepthSource = 1;
inline constexpr float defaultLfoRate = 3.0f;
inline constexpr int32_t defaultVelocityFloor = -48;

inline constexpr const char* defaultInstrumentName = "Untitled";
inline constexpr const char* defaultVendorName = "Dunmarrow";
inline constexpr const char* defaultGroupName = "Default Group";

// Queued MIDI events per block. The queues are allocated once so that posting from the audio
// thread never allocates; events beyond this many in one block are dropped.
inline constexpr int eventQueueCapacity = 8192;

// The streaming thread looks for refill requests this often while there is work, and sleeps
// until woken after this many looks in a row find none: longer than a stream buffer of the
// default size lasts, so that voices streaming at their usual pace never find it asleep.
inline constexpr std::chrono::milliseconds streamingLookInterval{4};
inline constexpr int streamingIdleLooksBeforeSleep = 250;

// Block rendering goes through a block in spans of at most this many samples: the arrays of
// per-sample modulation and each voice's scratch are this long (about 25 kB together). Each voice
// pays a fixed cost per span, and blocks of up to 512 samples take one span (without events).
inline constexpr int maxSpanFrames = 512;

// Shared tables.
inline constexpr int pitchTableSize = 4801; // one entry per cent, -24 to +24 semitones
inline constexpr int pitchTableCentre = 2400;
inline constexpr int gainTableSize = 6001; // one entry per 0.01 dB, -60 to 0 dB
inline constexpr int gainTableZeroDb = 6000;

// Envelope.
inline constexpr float attackTarget = 1.5873016f;  // 1 / 0.63: reaches 1.0 after one time constant
inline constexpr float releaseTarget = 0.5873016f; // release aims at -0.5873016
inline constexpr float fastReleaseRate = 0.02242f; // full level to zero in about 45 samples

// Smoothing of the master gain and the pitch-bend factor, per output sample.
inline constexpr float smoothingStep = 0.01f;

// Controllers.
inline constexpr int controllerModWheel = 1;
inline constexpr int controllerGlideTime = 5;
inline constexpr int controllerBendRange = 6;
inline constexpr int controllerVolume = 7;
inline constexpr int controllerBalance = 8;
inline constexpr int controllerPan = 10;
inline constexpr int controllerExpression = 11;
inline constexpr int controllerSustain = 64;
inline constexpr int controllerReverb = 91;
inline constexpr int controllerAllSoundOff = 120;
inline constexpr int controllerResetAll = 121;
inline constexpr int controllerAllNotesOff = 123;

// Controller 5 covers the glide knob's range: value 127 is this many milliseconds, 0 is no glide.
inline constexpr float maxGlideTimeMs = 1000.0f;
} // namespace engine

namespace engine
{
// Limits on stored settings whose voice buffers must fit in memory; no real instrument comes near.
inline constexpr int32_t maxPolyphony = 1024;
inline constexpr int32_t maxStreamBufferFrames = 4194304;
// Both at once would not fit: the streaming buffers of all voices, and the heads that streamed
// samples hold in memory, together stay within this.
inline constexpr int64_t maxStreamingMemoryBytes = int64_t{1} << 30;

// Stored values beyond these are no setting anyone meant, and some would overflow the engine's
// arithmetic into values that are not numbers. Levels may lie far below what is audible, but not
// far above it: the gains of a sample, its group, the instrument and the velocity stay finite
// together even at these limits, through a full set of voices and the reverb.
inline constexpr float maxStoredLevelDb = 100.0f;
inline constexpr float minStoredLevelDb = -1000.0f;
inline constexpr int32_t maxStoredVelocityDb = 100;  // velocityFloor and velocityOffset, either sign
inline constexpr float maxStoredTimeMs = 3600000.0f; // envelope, glide and fade times, either sign
inline constexpr float maxStoredProportion = 10.0f;  // pans, LFO depth, reverb level, either sign
inline constexpr float maxStoredLfoRateHz = 1000.0f;
inline constexpr float maxStoredFineTuneCents = 9600.0f;
} // namespace engine
