#pragma once

// What block rendering hands from the instrument to its voices for one stretch of a block with no
// event inside (a span): the instrument-wide modulation of every sample of the span, computed
// once, the output channels, and the scratch arrays a voice renders into before it mixes.
// Allocated once with the instrument, used by the audio thread only.

#include "EngineConfig.h"

#include <array>
#include <cstdint>

struct ModulationSpan
{
    int32_t length = 0;
    // Where the span starts in the block's channels.
    int32_t offset = 0;

    // Settings as they stood when the span began.
    float lfoDepth = 0.0f;
    bool lfoOnPitch = false;

    // Per sample, after that sample's modulation step.
    std::array<float, engine::maxSpanFrames> pitchCurrent{};
    std::array<uint8_t, engine::maxSpanFrames> pitchChanging{};
    int32_t lastPitchChange = -1; // the last sample whose pitchChanging is set, or -1
    std::array<float, engine::maxSpanFrames> lfoValue{};
    std::array<float, engine::maxSpanFrames> lfoPitchRatio{}; // when the LFO moves the pitch
    std::array<float, engine::maxSpanFrames> masterLeft{};    // master gain x pan gain
    std::array<float, engine::maxSpanFrames> masterRight{};
};

struct VoiceScratch
{
    std::array<double, engine::maxSpanFrames> readPosition{};
    std::array<float, engine::maxSpanFrames> gainLeft{}; // level x sample and velocity gains x pan
    std::array<float, engine::maxSpanFrames> gainRight{};
    std::array<float, engine::maxSpanFrames> valueLeft{}; // interpolated frames
    std::array<float, engine::maxSpanFrames> valueRight{};
    std::array<int32_t, engine::maxSpanFrames> slowIndices{};
};

struct OutputChannels
{
    float* const* channels = nullptr;
    int32_t count = 0;
};
