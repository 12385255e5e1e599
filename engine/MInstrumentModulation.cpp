// Modulation and settings operations of MInstrument: master gain and pan, pitch bend, the LFO and
// the controllers that move them. applySettings, setSampleRate and setPitchBendAmount run on the
// message or loading thread (applySettings on the audio thread too, from controllers); the rest
// runs on the audio thread. Shared fields go through relaxedLoad / relaxedStore.

#include "MInstrument.h"

#include "MGroup.h"
#include "MSample.h"
#include "MVoice.h"
#include "Relaxed.h"
#include "RenderSpan.h"
#include "SharedTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// trunc(rate x 256 / sampleRate x 2^24) in single precision, modulo 2^32; no rate a file or
// a knob can hold makes the conversion undefined.
uint32_t lfoIncrementFor(float rate, float sampleRate)
{
    // The step is the phase increment in 2^32ths of a cycle per sample, because 256 × 2^24 is
    // 2^32. For example, rate 1 at 44100 gives 4294967296 / 44100 ≈ 97391.5, truncated to 97391,
    // and the phase then wraps once in about 44100 samples, so rate counts cycles per second.
    const float steps = rate * 256.0f / sampleRate * 16777216.0f;
    // A rate or sample rate of infinity or NaN gives no step at all, and the LFO then holds its
    // phase.
    if (!std::isfinite(steps))
        return 0;
    // Double precision holds 2^32 exactly. A negative rate wraps up, so -97391 becomes 4294869905,
    // which in unsigned phase arithmetic steps back 97391 per sample.
    double wrapped = std::fmod(std::trunc(static_cast<double>(steps)), 4294967296.0);
    if (wrapped < 0.0)
        wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

// Steps by engine::smoothingStep per call and snaps to the target once within one step, so a jump
// of d settles in about d / smoothingStep samples.
float moveTowards(float current, float target)
{
    if (std::abs(current - target) < engine::smoothingStep)
        return target;
    return current < target ? current + engine::smoothingStep : current - engine::smoothingStep;
}
} // namespace

// Derives every audio-thread value that depends on the record, then notifies the delegate last,
// once all of them are stored.
void MInstrument::applySettings()
{
    // Volume is in decibels: -6 dB gives about 0.501, and -60 dB gives 0.001. Anything under 1e-6
    // (below -120 dB) becomes exactly 0. This replaces whatever gainTarget the expression
    // controller last stored.
    float gain = std::pow(10.0f, relaxedLoad(record.volume) / 20.0f);
    if (gain < 0.000001f)
        gain = 0.0f;
    relaxedStore(gainTarget, gain);

    updatePanGains(relaxedLoad(record.pan));

    // Uses lfo.sampleRate, which setSampleRate keeps positive, not the instrument's raw
    // sampleRate.
    relaxedStore(lfo.increment, lfoIncrementFor(relaxedLoad(record.lfoRate), relaxedLoad(lfo.sampleRate)));
    lfo.setShape(relaxedLoad(record.lfoShape));

    if (delegate != nullptr)
        delegate->settingsChanged();
}

// The LFO's increment keeps its old value here and follows the new rate only when applySettings
// next runs.
void MInstrument::setSampleRate(float rate)
{
    relaxedStore(sampleRate, rate);
    // Read by applySettings, which controllers run on the audio thread.
    relaxedStore(lfo.sampleRate, rate > 0.0f ? rate : engine::defaultSampleRate);
    for (const auto& group : groups)
        for (const auto& sample : group->samples)
            sample->updateDerived();
}

void MInstrument::setPitchBendAmount(float amount)
{
    relaxedStore(pitchBendAmount, amount);
    // The bend range is in semitones: a range of 2 with amount 0.5 asks for the ratio of 1
    // semitone.
    relaxedStore(pitchTarget, ratioForSemitones(static_cast<float>(relaxedLoad(bendRange)) * amount));
}

void MInstrument::resetControllers()
{
    // One event, due now, that dispatches the reset's controller messages in ascending order: from
    // the audio thread (controller 121) a queue entry each would be a hundred and more.
    postEvent({0xb0, 0, 0, MEvent::controllerReset, -1});
}

int MInstrument::currentControllerValue(int number) const
{
    if (number < 0 || number >= engine::controllerCount)
        return 0;
    // The inverses of handleController's scalings, rounded to the nearest value; a setting that is
    // no number shows as 0.
    const auto valueFor = [](double value)
    { return value >= 0.0 ? static_cast<int>(std::round(std::min(value, 127.0))) : 0; };
    switch (number)
    {
    case engine::controllerGlideTime:
        // Half of maxGlideTimeMs gives 63.5, which rounds to 64.
        return valueFor(relaxedLoad(record.glideTime) / engine::maxGlideTimeMs * 127.0);
    case engine::controllerVolume:
        // For example, -29.76 dB, which handleController stores for value 64, gives 127 - 63 = 64
        // back.
        return valueFor(127.0 + relaxedLoad(record.volume) * 127.0 / 60.0);
    case engine::controllerBalance:
    case engine::controllerPan:
        // Pan -1 gives 0 and pan 0 gives 64. Pan +1 would give 128, which is held at 127.
        return valueFor(relaxedLoad(record.pan) * 64.0 + 64.0);
    case engine::controllerReverb:
        return valueFor(relaxedLoad(record.reverbLevel) * 127.0);
    default:
        // Other controllers return the raw value that was last stored for them.
        return relaxedLoad(controllerValue[static_cast<size_t>(number)]);
    }
}

// Keeps the near side at full gain and turns the far side down linearly. Pan 0 gives 1 and 1, pan
// -0.5 gives left 1 and right 0.5, and pan 0.5 gives left 0.5 and right 1. The absolute value
// keeps a pan beyond ±1 from giving a negative gain.
void MInstrument::updatePanGains(float panValue)
{
    if (panValue <= 0.0f)
    {
        relaxedStore(leftGain, 1.0f);
        relaxedStore(rightGain, std::abs(panValue + 1.0f));
    }
    else
    {
        relaxedStore(rightGain, 1.0f);
        relaxedStore(leftGain, std::abs(1.0f - panValue));
    }
}

void MInstrument::handleController(uint8_t number, uint8_t value)
{
    const float fraction = static_cast<float>(value) / 127.0f;
    switch (number)
    {
    case engine::controllerAllSoundOff:
    case engine::controllerAllNotesOff:
        fadeOutAllVoices();
        break;
    case engine::controllerSustain:
        // Values 64 to 127 hold the pedal down. On its release, only voices that are both playing
        // and sustained start their release.
        sustainDown = value >= 64;
        if (!sustainDown)
        {
            for (auto& voice : voices)
                if (voice->isPlaying() && voice->isSustained())
                    voice->beginRelease();
        }
        break;
    case engine::controllerResetAll:
        resetControllers();
        break;
    case engine::controllerModWheel:
        if (effectiveLfoDepthSource(relaxedLoad(record.lfoDepthSource)) == lfoDepthSourceModWheel)
            relaxedStore(record.lfoDepth, fraction);
        break;
    case engine::controllerGlideTime:
        // Spans the glide knob's range, 0 to 1000 ms; 0 is no glide.
        relaxedStore(record.glideTime, fraction * engine::maxGlideTimeMs);
        applySettings();
        break;
    case engine::controllerBendRange:
        // A range of 0 is ignored, and the previous bend range stays.
        if (value != 0)
            relaxedStore(bendRange, static_cast<int32_t>(value));
        break;
    case engine::controllerVolume:
        // Value 127 gives 0 dB and value 0 gives -60 dB.
        relaxedStore(record.volume, static_cast<float>(127 - value) / 127.0f * -60.0f);
        applySettings();
        break;
    case engine::controllerBalance:
    case engine::controllerPan:
        // Value 0 gives -1 and value 64 gives 0. Value 127 gives 63/64, so this controller never
        // reaches full right.
        relaxedStore(record.pan, static_cast<float>(value - 64) / 64.0f);
        applySettings();
        break;
    case engine::controllerExpression:
        // Expression is written straight into gainTarget, over a range of -30 to 0 dB: value 0
        // gives about 0.0316. It does not pass through applySettings, so the next applySettings
        // replaces it with the volume's gain.
        relaxedStore(gainTarget,
                     std::pow(10.0f, (static_cast<float>(127 - value) / 127.0f * -30.0f) / 20.0f));
        break;
    case engine::controllerReverb:
        relaxedStore(record.reverbLevel, fraction);
        applySettings();
        break;
    default:
        break;
    }
}

void MInstrument::handlePitchBend(uint8_t data1, uint8_t data2)
{
    // Joins the two 7-bit bytes into 0 to 16383. 0 gives -1, 8192 gives 0, and 16383 gives about
    // 0.99988. pitchBendAmount is left unchanged.
    const int value = data2 * 128 + data1;
    const float amount = value == 8192 ? 0.0f : static_cast<float>(value) / 8192.0f - 1.0f;
    relaxedStore(pitchTarget, ratioForSemitones(static_cast<float>(relaxedLoad(bendRange)) * amount));
}

void MInstrument::handleAftertouch(uint8_t value)
{
    if (effectiveLfoDepthSource(relaxedLoad(record.lfoDepthSource)) == lfoDepthSourceAfterTouch)
        relaxedStore(record.lfoDepth, static_cast<float>(value) / 127.0f);
}

void MInstrument::stepModulation()
{
    const float bendTarget = relaxedLoad(pitchTarget);
    // This is true on the sample that finally reaches the target as well.
    pitchChanging = pitchCurrent != bendTarget;
    if (pitchChanging)
        pitchCurrent = moveTowards(pitchCurrent, bendTarget);

    // This step decides the master gain; the expression destination below then overwrites it each
    // sample.
    gainCurrent = moveTowards(gainCurrent, relaxedLoad(gainTarget));

    const float value = lfo.advance();
    switch (effectiveLfoDestination(relaxedLoad(record.lfoDestination)))
    {
    case lfoDestinationExpression:
        gainCurrent = std::abs(value * relaxedLoad(record.lfoDepth));
        break;
    case lfoDestinationPan:
    {
        const float swing = value * relaxedLoad(record.lfoDepth);
        // The pan destination rewrites the stored pan and the pan gains on every sample.
        relaxedStore(record.pan, swing);
        updatePanGains(swing);
        break;
    }
    default:
        break;
    }
}

// Produces, for every frame of the span, the same values that the one-sample stepModulation
// produces in sequence. It fills the span's arrays for the voices to read.
void MInstrument::stepModulation(ModulationSpan& span)
{
    // Targets and settings change only with events, which fall between spans.
    const float bendTarget = relaxedLoad(pitchTarget);
    const float masterTarget = relaxedLoad(gainTarget);
    const int32_t storedDestination = relaxedLoad(record.lfoDestination);
    const LfoDestination destination = effectiveLfoDestination(storedDestination);
    const float depth = relaxedLoad(record.lfoDepth);
    span.lfoDepth = depth;
    // This is set from the stored destination value.
    span.lfoOnPitch = storedDestination == lfoDestinationPitch;

    // Pan gains are tracked locally and written back once at the end, so the arrays match what
    // updatePanGains would give sample by sample.
    float panLeft = relaxedLoad(leftGain);
    float panRight = relaxedLoad(rightGain);
    float swing = 0.0f;
    // -1 means no frame of the span moved the pitch.
    span.lastPitchChange = -1;
    for (int32_t i = 0; i < span.length; ++i)
    {
        const auto at = static_cast<size_t>(i);
        // The member is left with the state of the span's last frame.
        pitchChanging = pitchCurrent != bendTarget;
        if (pitchChanging)
            pitchCurrent = moveTowards(pitchCurrent, bendTarget);
        gainCurrent = moveTowards(gainCurrent, masterTarget);

        const float value = lfo.advance();
        if (destination == lfoDestinationExpression)
        {
            gainCurrent = std::abs(value * depth);
        }
        else if (destination == lfoDestinationPan)
        {
            swing = value * depth;
            panLeft = swing <= 0.0f ? 1.0f : std::abs(1.0f - swing);
            panRight = swing <= 0.0f ? std::abs(swing + 1.0f) : 1.0f;
        }

        span.pitchCurrent[at] = pitchCurrent;
        span.pitchChanging[at] = pitchChanging ? 1 : 0;
        if (pitchChanging)
            span.lastPitchChange = i;
        span.lfoValue[at] = value;
        // lfoPitchRatio is written only when the LFO drives pitch; otherwise its entries keep
        // older values.
        if (span.lfoOnPitch)
            span.lfoPitchRatio[at] = ratioForSemitones(value * depth);
        span.masterLeft[at] = gainCurrent * panLeft;
        span.masterRight[at] = gainCurrent * panRight;
    }
    // The length check keeps an empty span from storing a swing of 0, which would centre the pan.
    if (destination == lfoDestinationPan && span.length > 0)
    {
        relaxedStore(record.pan, swing);
        updatePanGains(swing);
    }
}
