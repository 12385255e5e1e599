/*
 * Plays one mapped sample for one note on the audio thread. startNote fixes the sample, start
 * position, velocity gain and a base increment from tuning and the sample-rate ratio, then sets up
 * glide. renderFrame reads an interpolated frame at the fractional position, steps the envelope,
 * applies gains, refreshes the pitch, wraps at the loop end and stops at the sample end. A stolen
 * voice keeps fading and holds the next note in the pending fields, and stop starts that note once
 * the fade ends. The instrument's playingVoiceCount goes up when a voice starts playing and down
 * when a playing voice stops or is destroyed.
 */
#include "MVoice.h"

#include "EngineConfig.h"
#include "Interpolation.h"
#include "MInstrument.h"
#include "MSample.h"
#include "Relaxed.h"
#include "SharedTables.h"

#include <cmath>

MVoice::MVoice(MInstrument& owner) : instrument(owner) {}

// A voice destroyed while playing has had no stop, so its share of the instrument's count is taken
// back here.
MVoice::~MVoice()
{
    if (playing)
        --instrument.playingVoiceCount;
}

// Returns true only when the note starts now. On a playing voice only pitch and glide change;
// sample, position and envelope stay.
bool MVoice::startNote(MSample* s, uint8_t noteNumber, uint8_t velocity, uint8_t tag)
{
    if (s == nullptr)
        return false;

    // A later call during the same fade overwrites the waiting note, so only the latest one
    // starts.
    if (stealing)
    {
        // The fade goes on; stop() starts this note when it ends.
        pendingSample = s;
        pendingNote = noteNumber;
        pendingVelocity = velocity;
        pendingTag = tag;
        return false;
    }

    // The streaming path reads these as the left neighbour at buffer index 0, so a new note starts
    // from silence.
    prevLeft = prevRight = 0.0f;

    const InstrumentRecord& settings = instrument.record;
    const float rate = relaxedLoad(instrument.sampleRate);

    // Read once per note, so a settings change in mid-note does not alter how this voice reads its
    // frames.
    if (!playing)
    {
        sample = s;
        mono = s->channels == 1;
        streaming = relaxedLoad(settings.diskStreaming) != 0;
        bufferFrames = relaxedLoad(settings.streamBufferFrames);
        sixteenBit = relaxedLoad(settings.sixteenBit) != 0;
        interpolationType = relaxedLoad(settings.interpolation);

        position = static_cast<double>(s->record.start);
        level = 0.0f;
        releasing = false;
        attacking = true;
        quickReleasing = false;
        increment = 1.0;
        note = originalNote = noteNumber;
        glideRatio = 1.0f;

        // Example: floor -40 dB, offset 0, curve 0.5 gives -40 + 0.5 × 40 = -20 dB. A curve value
        // of 1 gives 0 dB.
        if (s->record.ignoreVelocity != 0)
        {
            velocityGain = 1.0f;
        }
        else
        {
            // Summed as floats: the two dB settings come from files and may be anything.
            const auto floorDb = static_cast<float>(relaxedLoad(settings.velocityFloor));
            const auto offsetDb = static_cast<float>(relaxedLoad(settings.velocityOffset));
            const float curve = velocityCurveValue(relaxedLoad(settings.velocityCurve), velocity);
            velocityGain = gainForDb(floorDb + curve * std::abs(floorDb + offsetDb));
        }

        // fineTune is in cents. Example: note 72, root 60, no fine tune gives 12 semitones, a
        // ratio of 2. For a 44100 Hz sound at 48000 Hz output, that is 2 × 0.91875 = 1.8375 frames
        // per output sample.
        float semitones = s->record.fineTune / 100.0f;
        if (s->record.fixedPitch == 0)
            semitones += static_cast<float>(noteNumber) - static_cast<float>(s->record.rootKey);
        baseIncrement = static_cast<double>(ratioForSemitones(semitones)) *
                        (static_cast<double>(s->soundSampleRate) / rate);
    }

    const int32_t voiceMode = relaxedLoad(settings.voiceMode);
    // Every mode other than poly glides.
    glideMs = voiceMode != voiceModePoly ? relaxedLoad(settings.glideTime) : 0.0f;
    if (playing)
    {
        // Legato hand-over: sample, envelope and position carry on; only the pitch moves.
        glideTarget = ratioForSemitones(static_cast<float>(noteNumber) - static_cast<float>(originalNote));
        note = noteNumber;
    }
    else
    {
        // Starts at the pitch of the previous note.
        glideRatio =
            ratioForSemitones(static_cast<float>(instrument.lastNote) - static_cast<float>(noteNumber));
        glideTarget = 1.0f;
    }
    // The step is taken once per output sample. Example: 100 ms at 48000 Hz spreads the distance
    // over 4800 steps.
    if (glideMs > 0.0f)
        glideStep = (glideTarget - glideRatio) / (glideMs * rate / 1000.0f);
    else
        glideRatio = glideTarget;
    // Poly resets both to 1, dropping any ratio set by the hand-over above.
    if (voiceMode == voiceModePoly)
        glideRatio = glideTarget = 1.0f;

    updatePitch();
    channelTag = tag;
    // Counted only on the change to playing, matching the single decrement in stop or the
    // destructor.
    if (!playing)
        ++instrument.playingVoiceCount;
    playing = true;
    sustained = false;
    return true;
}

// The frame is read before position advances, so the first frame of a note is the one at the
// record's start.
bool MVoice::renderFrame(float& left, float& right)
{
    left = right = 0.0f;
    if (!playing)
        return false;

    readInterpolated(position, left, right);
    updateEnvelope();

    // The envelope may have stopped the voice and started its waiting note; that note's level
    // is 0 on this frame, so the frame is silent whichever sample's gains apply.
    const MSample& s = *sample;
    const float gain = relaxedLoad(s.volumeGain) * velocityGain;
    left *= level * gain * relaxedLoad(s.leftGain);
    right *= level * gain * relaxedLoad(s.rightGain);

    if (glideMs > 0.0f)
    {
        // The last step snaps to the target instead of passing it.
        if (std::abs(glideStep) > std::abs(glideTarget - glideRatio))
            glideRatio = glideTarget;
        else
            glideRatio += glideStep;
        updatePitch();
    }
    else if (instrument.pitchChanging || relaxedLoad(instrument.record.lfoDepth) > 0.0f || lfoPitchApplied)
    {
        // Once more after the depth has gone to 0, so that the last LFO detune does not stay.
        updatePitch();
    }

    const SampleRecord& r = s.record;
    // Example: loop 100 to 200, position 199.5, increment 1.5 gives beyond 1.0. The position is
    // set to 99.5, and the advance below brings it to 101.
    if (r.loopMode == loopModeLoop)
    {
        double beyond = position + increment - static_cast<double>(r.loopEnd);
        if (beyond >= 0.0)
        {
            // A step may pass over a loop shorter than itself more than once.
            const double loopLength = static_cast<double>(r.loopEnd) - static_cast<double>(r.loopStart);
            if (loopLength > 0.0 && beyond >= loopLength)
                beyond = std::fmod(beyond, loopLength);
            // The increment is taken off here because the common advance below adds it back.
            position = static_cast<double>(r.loopStart) + beyond - increment;
        }
    }

    position += increment;
    // Written as "not below" so that a position gone NaN (a pitch from a broken setting) ends too.
    if (!(position < static_cast<double>(r.end)))
        stop();

    return playing;
}

void MVoice::beginRelease()
{
    if (playing)
        releasing = true;
}

void MVoice::fadeOut()
{
    if (playing)
    {
        quickReleasing = true;
        releasing = true;
    }
}

// Stopping an already stopped voice does not decrement the count again. stealing is cleared before
// the waiting note starts, because startNote would otherwise store it as pending once more.
void MVoice::stop()
{
    if (playing)
        --instrument.playingVoiceCount;
    playing = false;
    quickReleasing = false;
    if (!stealing)
        return;

    stealing = false;
    if (pendingSample != nullptr)
    {
        MSample* const waiting = pendingSample;
        pendingSample = nullptr;
        startNote(waiting, pendingNote, pendingVelocity, pendingTag);
    }
}

// A second steal during the fade ends the voice at once and starts any waiting note. A first steal
// only begins a release, which stepEnvelope runs at the fast rate.
void MVoice::steal()
{
    if (stealing)
    {
        stop();
        return;
    }
    stealing = true;
    beginRelease();
}

// The voice keeps releasing, now at the sample's own rate unless a quick release was asked.
void MVoice::cancelPending()
{
    stealing = false;
    pendingSample = nullptr;
}

bool MVoice::hasPendingNote(uint8_t noteNumber, uint8_t tag) const
{
    // A waiting note stored with tag 0 matches every tag.
    return stealing && pendingNote == noteNumber && (pendingTag == tag || pendingTag == 0);
}

void MVoice::updateEnvelope()
{
    if (stepEnvelope())
        stop();
}

// The release moves level towards -releaseTarget, so it crosses 0 in finite time instead of only
// nearing it. A release coefficient of 0 drops level to 0 and ends the envelope on that step.
// Attack clamps to 1 and ends once level passes 1. With a decay coefficient of 0, decay holds the
// level.
bool MVoice::stepEnvelope()
{
    const MSample& s = *sample;
    if (releasing)
    {
        const float releaseCoef = relaxedLoad(s.releaseCoef);
        if (releaseCoef == 0.0f)
            level = 0.0f;
        const float rate = (stealing || quickReleasing) ? engine::fastReleaseRate : releaseCoef;
        level -= (level + engine::releaseTarget) * rate;
        return level <= 0.0f;
    }
    if (attacking)
    {
        level += (engine::attackTarget - level) * relaxedLoad(s.attackCoef);
        if (level > 1.0f)
        {
            level = 1.0f;
            attacking = false;
        }
    }
    else
    {
        const float decayCoef = relaxedLoad(s.decayCoef);
        if (decayCoef != 0.0f)
            level += (relaxedLoad(s.sustainLevel) - level) * decayCoef;
    }
    return false;
}

void MVoice::readInterpolated(double pos, float& left, float& right)
{
    // 64-bit so that no position of a long sound overflows the integer part.
    auto i = static_cast<int64_t>(pos);
    const double fraction = pos - static_cast<double>(i);
    // Example: buffer of 4096 frames, position 5000.25 reads index 904 with fraction 0.25.
    if (streaming && bufferFrames > 0)
        i %= bufferFrames;

    // A whole position reads one frame and skips interpolation.
    if (fraction == 0.0)
    {
        readFrame(i, false, left, right);
        return;
    }

    float beforeLeft = 0.0f;
    float beforeRight = 0.0f;
    float atLeft = 0.0f;
    float atRight = 0.0f;
    float nextLeft = 0.0f;
    float nextRight = 0.0f;
    float afterLeft = 0.0f;
    float afterRight = 0.0f;

    if (streaming && i == 0)
    {
        // The left neighbour is the last frame of the part played before.
        beforeLeft = prevLeft;
        beforeRight = prevRight;
    }
    else if (i - 1 >= 0)
    {
        readFrame(i - 1, false, beforeLeft, beforeRight);
    }
    readFrame(i, false, atLeft, atRight);

    // Near the end of the ring buffer, the right neighbours come from the start of the next
    // buffer, flagged as such.
    if (streaming && i == bufferFrames - 1)
    {
        readFrame(0, true, nextLeft, nextRight);
        readFrame(1, true, afterLeft, afterRight);
    }
    else
    {
        readFrame(i + 1, false, nextLeft, nextRight);
        if (streaming && i == bufferFrames - 2)
            readFrame(0, true, afterLeft, afterRight);
        else
            readFrame(i + 2, false, afterLeft, afterRight);
    }

    const auto f = static_cast<float>(fraction);
    left = interpolation::value(interpolationType, f, beforeLeft, atLeft, nextLeft, afterLeft);
    // Mono sounds reuse the left result instead of interpolating the right channel.
    right =
        mono ? left : interpolation::value(interpolationType, f, beforeRight, atRight, nextRight, afterRight);
}

// The next-buffer flag is ignored here, since the whole sound is in memory.
void MVoice::readFrame(int64_t frame, bool, float& left, float& right)
{
    sample->frameAt(frame, left, right);
}

void MVoice::updatePitch()
{
    float factor = instrument.pitchCurrent * glideRatio;
    lfoPitchApplied = false;
    if (relaxedLoad(instrument.record.lfoDestination) == lfoDestinationPitch)
    {
        const float depth = relaxedLoad(instrument.record.lfoDepth);
        factor *= ratioForSemitones(instrument.lfo.value * depth);
        lfoPitchApplied = depth != 0.0f;
    }
    increment = baseIncrement * static_cast<double>(factor);
}
