/*
 * Turns a sample's settings and its group's offsets into the envelope coefficients and gains that
 * voices read, fetches single frames from the held memory for playback, and keeps the sample's
 * positions inside its sound. Each derived value is published by its own relaxed store. Positions
 * must be clamped before a streamed head is reloaded, since that read starts at record.start.
 */
#include "MSample.h"

#include "MFrameSource.h"
#include "MGroup.h"
#include "MInstrument.h"
#include "Relaxed.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

MSample::MSample(MInstrument* owner) : instrument(owner)
{
    std::memset(&record, 0, sizeof record);
    if (instrument != nullptr)
    {
        // The streaming, head length and width settings are taken from the instrument when the
        // sample is made; without one, the header's defaults stand.
        streaming = instrument->record.diskStreaming != 0;
        bufferFrames = instrument->record.streamBufferFrames;
        sixteenBit = instrument->record.sixteenBit != 0;
    }
}

MSample::~MSample()
{
    if (instrument != nullptr)
        instrument->stopAllVoices();
}

namespace
{
// Per-sample factor of a one-pole curve with a time constant of `milliseconds`: 10 ms at 44100 Hz
// is 441 samples, giving 1 - exp(-1/441), about 0.0023. A time of zero or less returns whenZero
// instead.
float onePoleCoefficient(float milliseconds, float sampleRate, float whenZero)
{
    if (milliseconds <= 0.0f)
        return whenZero;
    return static_cast<float>(1.0 -
                              std::exp(-1.0 / (static_cast<double>(milliseconds) * sampleRate / 1000.0)));
}
} // namespace

void MSample::updateDerived()
{
    const float rate = instrument != nullptr ? relaxedLoad(instrument->sampleRate) : 44100.0f;
    const GroupRecord* g = group != nullptr ? &group->record : nullptr;
    const auto groupValue = [g](const float GroupRecord::*field)
    { return g != nullptr ? relaxedLoad(g->*field) : 0.0f; };

    relaxedStore(
        attackCoef,
        onePoleCoefficient(groupValue(&GroupRecord::attackOffset) + relaxedLoad(record.attack), rate, 1.0f));
    relaxedStore(
        decayCoef,
        onePoleCoefficient(groupValue(&GroupRecord::decayOffset) + relaxedLoad(record.decay), rate, 0.0f));
    relaxedStore(releaseCoef,
                 onePoleCoefficient(groupValue(&GroupRecord::releaseOffset) + relaxedLoad(record.release),
                                    rate, 0.0f));

    // Sustain is capped at 0 dB, so its level never exceeds 1; -6 dB gives about 0.50.
    const float sustainDb =
        std::min(0.0f, groupValue(&GroupRecord::sustainOffset) + relaxedLoad(record.sustain));
    relaxedStore(sustainLevel, static_cast<float>(std::pow(10.0, sustainDb / 20.0)));

    const float groupVolume = groupValue(&GroupRecord::volume);
    // A group at or below -30 dB mutes the sample; with no group, the sample's own volume alone
    // sets the gain.
    const bool groupSilenced = g != nullptr && groupVolume <= -30.0f;
    relaxedStore(volumeGain,
                 groupSilenced
                     ? 0.0f
                     : static_cast<float>(std::pow(10.0, (relaxedLoad(record.volume) + groupVolume) / 20.0)));

    // Balance law: p = -0.5 keeps left at 1 and gives right 0.5; p = 0.25 gives left 0.75 and
    // right 1.
    const float p = std::clamp(relaxedLoad(record.pan) + groupValue(&GroupRecord::pan), -1.0f, 1.0f);
    relaxedStore(leftGain, p <= 0.0f ? 1.0f : std::abs(1.0f - p));
    relaxedStore(rightGain, p <= 0.0f ? std::abs(p + 1.0f) : 1.0f);
}

void MSample::frameAt(int64_t frame, float& left, float& right) const noexcept
{
    const int64_t available = streaming ? bufferFrames : static_cast<int64_t>(lengthInFrames);
    const int width = mono ? 1 : 2;
    const std::span<const int16_t> held16 = heldFrames16();
    const std::span<const float> heldFloat = heldFramesFloat();
    const size_t stored = sixteenBit ? held16.size() : heldFloat.size();
    const int64_t storedFrames = static_cast<int64_t>(stored / static_cast<size_t>(width));
    // Bounded by both what should be held and what the array actually holds, so a short array
    // clamps instead of being read past.
    const int64_t last = std::min(available, storedFrames) - 1;
    if (last < 0)
    {
        left = right = 0.0f;
        return;
    }
    // Frames before the start or past the end read as the first or last frame.
    const auto index = static_cast<size_t>(std::clamp<int64_t>(frame, 0, last)) * static_cast<size_t>(width);
    if (sixteenBit)
    {
        left = static_cast<float>(held16[index]) / 32768.0f;
        right = mono ? left : static_cast<float>(held16[index + 1]) / 32768.0f;
    }
    else
    {
        left = heldFloat[index];
        right = mono ? left : heldFloat[index + 1];
    }
}

void MSample::normalisePositions()
{
    clampPositions();
    if (streaming)
        preloadHead();
}

void MSample::clampPositions()
{
    // A sound of no frames (a WAV file without audio) counts as one, so that no position wraps
    // around below zero; the voice then plays one silent frame and ends.
    const uint64_t len = std::max<uint64_t>(lengthInFrames, 1);
    SampleRecord& r = record;
    if (r.end >= len)
        r.end = len - 1;
    if (r.start >= len)
        r.start = len - 1;
    if (r.end < 1)
        r.end = 1;
    // End is settled before start is compared with it: with 100 frames, end 150 and start 120
    // become end 99 and start 99, then start 98.
    if (r.end <= r.start)
        r.start = r.end - 1;
    // The loop is fitted by the same steps, ending with loopStart below loopEnd.
    if (r.loopEnd > r.end)
        r.loopEnd = r.end;
    if (r.loopStart < r.start)
        r.loopStart = r.start;
    if (r.loopEnd < 1)
        r.loopEnd = 1;
    if (r.loopEnd <= r.loopStart)
        r.loopStart = r.loopEnd - 1;
}
