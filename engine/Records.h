/*
 * Defines the int32 enumerations stored in the settings records, and the instrument, group and
 * sample records themselves. Each record ends in a reserved byte array that pads it to its fixed
 * size.
 */
#pragma once

// The three fixed-size settings records. They are stored verbatim in instrument files and in the
// plug-in's saved state, so their byte layout is a file format: every offset and size is checked below.
// Fields the editor writes on the message thread while the audio thread reads them are accessed
// through relaxedLoad / relaxedStore (Relaxed.h), which keeps the layout plain.

#include <cstddef>
#include <cstdint>

// Passed to interpolation::value when a voice reads between frames.
enum Interpolation : int32_t
{
    interpolationLow = 0,
    interpolationMid = 1,
    interpolationHigh = 2,
};

enum VelocityCurve : int32_t
{
    velocityCurveNormal = 0,
    velocityCurveWeak = 1,
    velocityCurveStrong = 2,
};

enum VoiceMode : int32_t
{
    voiceModePoly = 0,
    voiceModeMono = 1,
    // MVoice glides in every mode other than poly.
    voiceModeLegato = 2,
};

enum LfoShape : int32_t
{
    lfoShapeTriangle = 0,
    lfoShapeSin = 1,
    lfoShapeSaw = 2,
    lfoShapeSquare = 3,
    lfoShapeExponent = 4,
};

enum LfoDestination : int32_t
{
    lfoDestinationNone = 0,
    lfoDestinationPitch = 1,
    lfoDestinationExpression = 2,
    lfoDestinationPan = 3,
};

enum LfoDepthSource : int32_t
{
    lfoDepthSourceNone = 0,
    lfoDepthSourceModWheel = 1,
    lfoDepthSourceAfterTouch = 2,
    lfoDepthSourceVelocity = 3,
};

enum GroupActivation : int32_t
{
    activationAlways = 0,
    activationChannel = 1,
    activationNote = 2,
    activationController = 3,
    activationProgram = 4,
    activationManual = 5,
};

enum SampleSelection : int32_t
{
    selectionStack = 0,
    selectionRoundRobin = 1,
    selectionRandomRobin = 2,
    selectionTotalRandom = 3,
};

// Only loopModeLoop wraps in MVoice; the other modes play on to the record's end.
enum LoopMode : int32_t
{
    loopModeNone = 0,
    loopModeOneShot = 1,
    loopModeLoop = 2,
};

// Values outside the lists above are read through these, so that every reader treats them alike.
VelocityCurve effectiveVelocityCurve(int32_t stored);
SampleSelection effectiveSelection(int32_t stored);
GroupActivation effectiveActivation(int32_t stored);
LfoDestination effectiveLfoDestination(int32_t stored);
LfoDepthSource effectiveLfoDepthSource(int32_t stored);

struct InstrumentRecord
{
    // The first eight fields come in pairs, each followed by a same-typed field prefixed with
    // stored. MVoice reads only the unprefixed ones.
    int32_t streamBufferFrames;
    int32_t storedStreamBufferFrames;
    // Flags are 32-bit words; MVoice treats any nonzero value as on.
    uint32_t sixteenBit;
    uint32_t storedSixteenBit;
    uint32_t diskStreaming;
    uint32_t storedDiskStreaming;
    int32_t polyphony;
    int32_t storedPolyphony;
    int32_t interpolation;
    int32_t velocityCurve;
    int32_t voiceMode;
    // In milliseconds: MVoice divides glideTime × sample rate by 1000 to count glide steps.
    float glideTime;
    float volume;
    float pan;
    int32_t lfoShape;
    int32_t lfoDestination;
    int32_t lfoDepthSource;
    float lfoRate;
    // With pitch as the destination, depth is in semitones per unit of LFO value.
    float lfoDepth;
    float reverbLevel;
    // Both are in dB, stored as integers. MVoice adds them as floats to derive the velocity gain.
    int32_t velocityFloor;
    int32_t velocityOffset;
    // New fields must take their bytes from here and get their own offset check. Here 88 + 504 =
    // 592.
    uint8_t reserved[504];
};

// A field added, moved or resized without adjusting the reserved bytes fails to compile here.
static_assert(sizeof(InstrumentRecord) == 592);
static_assert(offsetof(InstrumentRecord, streamBufferFrames) == 0);
static_assert(offsetof(InstrumentRecord, storedStreamBufferFrames) == 4);
static_assert(offsetof(InstrumentRecord, sixteenBit) == 8);
static_assert(offsetof(InstrumentRecord, storedSixteenBit) == 12);
static_assert(offsetof(InstrumentRecord, diskStreaming) == 16);
static_assert(offsetof(InstrumentRecord, storedDiskStreaming) == 20);
static_assert(offsetof(InstrumentRecord, polyphony) == 24);
static_assert(offsetof(InstrumentRecord, storedPolyphony) == 28);
static_assert(offsetof(InstrumentRecord, interpolation) == 32);
static_assert(offsetof(InstrumentRecord, velocityCurve) == 36);
static_assert(offsetof(InstrumentRecord, voiceMode) == 40);
static_assert(offsetof(InstrumentRecord, glideTime) == 44);
static_assert(offsetof(InstrumentRecord, volume) == 48);
static_assert(offsetof(InstrumentRecord, pan) == 52);
static_assert(offsetof(InstrumentRecord, lfoShape) == 56);
static_assert(offsetof(InstrumentRecord, lfoDestination) == 60);
static_assert(offsetof(InstrumentRecord, lfoDepthSource) == 64);
static_assert(offsetof(InstrumentRecord, lfoRate) == 68);
static_assert(offsetof(InstrumentRecord, lfoDepth) == 72);
static_assert(offsetof(InstrumentRecord, reverbLevel) == 76);
static_assert(offsetof(InstrumentRecord, velocityFloor) == 80);
static_assert(offsetof(InstrumentRecord, velocityOffset) == 84);
static_assert(offsetof(InstrumentRecord, reserved) == 88);

struct GroupRecord
{
    int32_t activation;
    int32_t activationChannel;
    int32_t activationNote;
    int32_t activationController;
    int32_t activationValueLow;
    int32_t activationValueHigh;
    int32_t activationProgram;
    int32_t selection;
    float attackOffset;
    float decayOffset;
    float sustainOffset;
    float releaseOffset;
    int32_t keyLow;
    int32_t keyHigh;
    // velocityHigh comes before velocityLow, unlike the key pair. The order is part of the file
    // layout and must not be changed to match.
    int32_t velocityHigh;
    int32_t velocityLow;
    int32_t releaseTrigger;
    float releaseTriggerFade;
    float volume;
    int32_t disabled;
    int32_t output;
    float pan;
    // 88 + 492 = 580 bytes.
    uint8_t reserved[492];
};

static_assert(sizeof(GroupRecord) == 580);
static_assert(offsetof(GroupRecord, activation) == 0);
static_assert(offsetof(GroupRecord, activationChannel) == 4);
static_assert(offsetof(GroupRecord, activationNote) == 8);
static_assert(offsetof(GroupRecord, activationController) == 12);
static_assert(offsetof(GroupRecord, activationValueLow) == 16);
static_assert(offsetof(GroupRecord, activationValueHigh) == 20);
static_assert(offsetof(GroupRecord, activationProgram) == 24);
static_assert(offsetof(GroupRecord, selection) == 28);
static_assert(offsetof(GroupRecord, attackOffset) == 32);
static_assert(offsetof(GroupRecord, decayOffset) == 36);
static_assert(offsetof(GroupRecord, sustainOffset) == 40);
static_assert(offsetof(GroupRecord, releaseOffset) == 44);
static_assert(offsetof(GroupRecord, keyLow) == 48);
static_assert(offsetof(GroupRecord, keyHigh) == 52);
static_assert(offsetof(GroupRecord, velocityHigh) == 56);
static_assert(offsetof(GroupRecord, velocityLow) == 60);
static_assert(offsetof(GroupRecord, releaseTrigger) == 64);
static_assert(offsetof(GroupRecord, releaseTriggerFade) == 68);
static_assert(offsetof(GroupRecord, volume) == 72);
static_assert(offsetof(GroupRecord, disabled) == 76);
static_assert(offsetof(GroupRecord, output) == 80);
static_assert(offsetof(GroupRecord, pan) == 84);
static_assert(offsetof(GroupRecord, reserved) == 88);

struct SampleRecord
{
    // The six 32-bit fields fill 24 bytes, so the 64-bit positions fall on 8-byte boundaries with
    // no hidden padding.
    int32_t rootKey;
    int32_t keyLow;
    int32_t keyHigh;
    int32_t velocityHigh;
    int32_t velocityLow;
    int32_t loopMode;
    // In frames. Playback begins at start and stops once the position reaches end. The loop bounds
    // apply only in loop mode.
    uint64_t start;
    uint64_t end;
    uint64_t loopStart;
    uint64_t loopEnd;
    float volume;
    float pan;
    float attack;
    float decay;
    float sustain;
    float release;
    // In cents: MVoice divides it by 100 to get semitones.
    float fineTune;
    // A nonzero fixedPitch ignores the played note, so only the fine tune sets the pitch. A
    // nonzero ignoreVelocity makes the velocity gain 1.
    int32_t fixedPitch;
    int32_t ignoreVelocity;
    int32_t chokeGroup;
    // 96 + 512 = 608 bytes.
    uint8_t reserved[512];
};

static_assert(sizeof(SampleRecord) == 608);
static_assert(offsetof(SampleRecord, rootKey) == 0);
static_assert(offsetof(SampleRecord, keyLow) == 4);
static_assert(offsetof(SampleRecord, keyHigh) == 8);
static_assert(offsetof(SampleRecord, velocityHigh) == 12);
static_assert(offsetof(SampleRecord, velocityLow) == 16);
static_assert(offsetof(SampleRecord, loopMode) == 20);
static_assert(offsetof(SampleRecord, start) == 24);
static_assert(offsetof(SampleRecord, end) == 32);
static_assert(offsetof(SampleRecord, loopStart) == 40);
static_assert(offsetof(SampleRecord, loopEnd) == 48);
static_assert(offsetof(SampleRecord, volume) == 56);
static_assert(offsetof(SampleRecord, pan) == 60);
static_assert(offsetof(SampleRecord, attack) == 64);
static_assert(offsetof(SampleRecord, decay) == 68);
static_assert(offsetof(SampleRecord, sustain) == 72);
static_assert(offsetof(SampleRecord, release) == 76);
static_assert(offsetof(SampleRecord, fineTune) == 80);
static_assert(offsetof(SampleRecord, fixedPitch) == 84);
static_assert(offsetof(SampleRecord, ignoreVelocity) == 88);
static_assert(offsetof(SampleRecord, chokeGroup) == 92);
static_assert(offsetof(SampleRecord, reserved) == 96);
