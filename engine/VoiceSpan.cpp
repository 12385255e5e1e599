// Block rendering of a voice: renderSpan for voices in memory and for voices that stream from
// disk. A span is rendered in two passes. The first steps through the samples one by one exactly
// as renderFrame does (double-precision read position, loop, envelope, glide and pitch, the voice
// stopping and a waiting note starting) and records each sample's read position and gains; where
// pitch and level hold still, it fills in a run of evenly spaced positions at once, each the same
// to the bit as the running sum (EvenRun.h), and renders and mixes as much of that run as it can
// read directly in one pass, its positions, gains and values never stored. The second pass
// interpolates the frames at the recorded positions with the block kernels and mixes them into
// the voice's output pair. Whatever changes where frames are read from (a stop, a new note, a new
// streaming part) first has the frames read so far interpolated from where they were. Audio
// thread only.

#include "EvenRun.h"
#include "FrameKernels.h"
#include "MDSVoice.h"
#include "MGroup.h"
#include "MInstrument.h"
#include "MSample.h"
#include "MVoice.h"
#include "Relaxed.h"
#include "RenderSpan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// While a voice stops inside a span, the instrument's modulation is that of the sample where it
// stops, as it is sample by sample: a waiting note that starts there takes its pitch from it.
class ModulationAt
{
public:
    ModulationAt(MInstrument& owner, const ModulationSpan& modulation, int32_t index)
        : instrument(owner), pitchCurrent(owner.pitchCurrent), pitchChanging(owner.pitchChanging),
          lfoValue(owner.lfo.value)
    {
        const auto i = static_cast<size_t>(index);
        instrument.pitchCurrent = modulation.pitchCurrent[i];
        instrument.pitchChanging = modulation.pitchChanging[i] != 0;
        instrument.lfo.value = modulation.lfoValue[i];
    }

    ~ModulationAt()
    {
        instrument.pitchCurrent = pitchCurrent;
        instrument.pitchChanging = pitchChanging;
        instrument.lfo.value = lfoValue;
    }

    ModulationAt(const ModulationAt&) = delete;
    ModulationAt& operator=(const ModulationAt&) = delete;

private:
    MInstrument& instrument;
    const float pitchCurrent;
    const bool pitchChanging;
    const float lfoValue;
};

// The left channel of the pair the voice's sample plays into.
int32_t leftChannelOf(const MVoice& voice, int32_t channelCount)
{
    const MGroup* group = voice.sample->group;
    const int32_t pair = group != nullptr ? relaxedLoad(group->record.output) : 0;
    // 64-bit so that no stored output number overflows.
    const int64_t leftChannel = 2 * static_cast<int64_t>(pair);
    if (pair < 0 || leftChannel + 1 >= channelCount)
        return 0;
    return static_cast<int32_t>(leftChannel);
}

// Frames of a voice that plays from memory: the sample's frames, read at `position`.
class MemoryFrames
{
public:
    static constexpr bool streams = false;

    explicit MemoryFrames(MVoice& v) : voice(v) {}

    // No stream position of its own: the steady loop has nothing to move or check.
    struct Cursor
    {
        double position = 0.0;
        bool staysInPart(double) const { return true; }
    };
    Cursor cursor() const { return {}; }
    void moveTo(const Cursor&) {}

    double readPosition(double position) const { return position; }
    // Nothing moves apart from the voice's position; no part to enter.
    bool advance(double) { return false; }
    void enter() {}
    void sync() {}
    void reload() {}

    kernels::TapSource taps(double) const
    {
        const MSample& s = *voice.sample;
        kernels::TapSource source{};
        const bool sixteenBit = s.sixteenBit;
        const size_t stored = sixteenBit ? s.heldFrames16().size() : s.heldFramesFloat().size();
        source.frames16 = sixteenBit ? s.heldFrames16().data() : nullptr;
        source.framesFloat = sixteenBit ? nullptr : s.heldFramesFloat().data();
        source.mono = s.mono;
        source.interpolation = voice.interpolationType;
        source.base = 0;
        source.firstIndex = 1;
        // A voice that takes frames modulo a buffer size, or reads a sample of another width than
        // its own, is left to the exact reads.
        if (voice.streaming || voice.mono != s.mono)
        {
            source.lastIndex = -1;
            return source;
        }
        const int64_t available = s.streaming ? s.bufferFrames : static_cast<int64_t>(s.lengthInFrames);
        const int64_t storedFrames = static_cast<int64_t>(stored / (s.mono ? 1u : 2u));
        source.lastIndex = std::min(available, storedFrames) - 1 - 2;
        return source;
    }

    void readExactly(double position, float& left, float& right)
    {
        left = right = 0.0f;
        voice.MVoice::readInterpolated(position, left, right);
    }

private:
    MVoice& voice;
};

// Frames of a voice that streams from disk: its head, then its buffers in turn, read at streamPos.
class StreamedFrames
{
public:
    static constexpr bool streams = true;

    explicit StreamedFrames(MDSVoice& v) : voice(v), streamPos(v.streamPos) {}

    // The stream position and what it takes for a read to stay in the current part, for the
    // steady loop, which leaves entering a part to the full step.
    struct Cursor
    {
        double position;
        double frames;
        double knownFrom;
        double knownTo;
        int32_t knownBuffer;
        int32_t currentBuffer;

        bool staysInPart(double next) const
        {
            const double beyond = next - frames;
            if (!(beyond >= 0.0))
                return true;
            return beyond >= knownFrom && beyond < knownTo && knownBuffer == currentBuffer;
        }

        // Every position from this one up to (not including) the limit stays in the part, as
        // staysInPart sees it: within the head, or within the current buffer's known range. The
        // sums and differences involved are of whole numbers and positions that are multiples of
        // a grid finer than 1, so the two tests agree exactly.
        double leapLimit() const
        {
            if (position < frames)
                return frames;
            if (knownBuffer == currentBuffer && position - frames >= knownFrom)
                return frames + knownTo;
            return -std::numeric_limits<double>::infinity();
        }
    };

    Cursor cursor() const
    {
        const MDSVoice::PartRange known = voice.knownPartRange();
        return {streamPos,    static_cast<double>(voice.bufferCapacityFrames()),
                known.from,   known.to,
                known.buffer, voice.currentBuffer};
    }
    void moveTo(const Cursor& c) { streamPos = c.position; }

    double readPosition(double) const { return streamPos; }

    // Moves on by the increment of the sample before; true when the next read falls into another
    // buffer, which enter() then enters.
    bool advance(double increment)
    {
        streamPos += increment;
        const int32_t buffer = voice.bufferAt(streamPos);
        if (buffer == -2 || buffer == voice.currentBuffer)
            return false;
        nextBuffer = buffer;
        return true;
    }

    void enter() { voice.enterBuffer(nextBuffer); }
    void sync() { voice.streamPos = streamPos; }
    void reload() { streamPos = voice.streamPos; }

    // The column of a position is its frame modulo the part size; base is the start of the part
    // that the run's first position falls into.
    kernels::TapSource taps(double firstPosition) const
    {
        kernels::TapSource source{};
        const int32_t frames = voice.bufferCapacityFrames();
        if (firstPosition >= 0.0 && firstPosition < 2147483648.0)
        {
            const auto frame = static_cast<int64_t>(firstPosition);
            source.base = frame - frame % frames;
        }
        source.interpolation = voice.interpolationType;
        source.firstIndex = 1;
        source.lastIndex = static_cast<int64_t>(frames) - 3; // the next part's frames are read exactly
        source.mono = voice.mono;
        const int32_t part = voice.currentBuffer;
        if (part == -1)
        {
            const MSample& s = *voice.sample;
            const bool sixteenBit = s.sixteenBit;
            const size_t stored = sixteenBit ? s.heldFrames16().size() : s.heldFramesFloat().size();
            source.frames16 = sixteenBit ? s.heldFrames16().data() : nullptr;
            source.framesFloat = sixteenBit ? nullptr : s.heldFramesFloat().data();
            const int64_t available = s.streaming ? s.bufferFrames : static_cast<int64_t>(s.lengthInFrames);
            const int64_t storedFrames = static_cast<int64_t>(stored / (s.mono ? 1u : 2u));
            source.lastIndex = std::min(source.lastIndex, std::min(available, storedFrames) - 1 - 2);
            if (voice.mono != s.mono)
                source.lastIndex = -1;
        }
        else
        {
            const auto b = static_cast<size_t>(part);
            source.frames16 = voice.streamBuffers16[b].empty() ? nullptr : voice.streamBuffers16[b].data();
            source.framesFloat = voice.streamBuffers[b].empty() ? nullptr : voice.streamBuffers[b].data();
        }
        return source;
    }

    void readExactly(double position, float& left, float& right)
    {
        left = right = 0.0f;
        voice.readAt(position, left, right);
    }

private:
    MDSVoice& voice;
    double streamPos;
    int32_t nextBuffer = -1;
};

template <class Frames>
class SpanRenderer
{
public:
    SpanRenderer(MVoice& v, Frames& f, const ModulationSpan& m, VoiceScratch& s, const OutputChannels& o)
        : voice(v), frames(f), modulation(m), scratch(s), out(o), kernelSet(kernels::activeKernels())
    {
    }

    void render()
    {
        const int32_t length = modulation.length;
        leftChannel = leftChannelOf(voice, out.count);
        loadState();

        int32_t mixEnd = length;
        for (int32_t i = 0; i < length; ++i)
        {
            i = stepSteadily(i, length);
            if (i == length)
                break;
            if (!step(i))
            {
                // The frame of the sample where the voice ends is not mixed.
                mixEnd = i;
                break;
            }
        }

        if (voice.playing)
            interpolateUpTo(length);
        storeState();
        mixUpTo(mixEnd);
    }

private:
    // Sample i, every step of renderFrame; returns whether the voice still plays after it.
    bool step(int32_t i)
    {
        const auto at = static_cast<size_t>(i);
        scratch.readPosition[at] = frames.readPosition(position);
        if (frames.advance(increment))
        {
            interpolateUpTo(i + 1);
            frames.enter();
        }

        if (stepEnvelope())
            stopAt(i);

        const float gain = volumeGain * voice.velocityGain;
        scratch.gainLeft[at] = level * gain * leftGain;
        scratch.gainRight[at] = level * gain * rightGain;

        if (voice.glideMs > 0.0f)
        {
            if (std::abs(voice.glideStep) > std::abs(voice.glideTarget - voice.glideRatio))
                voice.glideRatio = voice.glideTarget;
            else
                voice.glideRatio += voice.glideStep;
            updatePitch(at);
        }
        else if (modulation.pitchChanging[at] != 0 || modulation.lfoDepth > 0.0f || voice.lfoPitchApplied)
        {
            updatePitch(at);
        }

        if (looping)
        {
            double beyond = position + increment - loopEnd;
            if (beyond >= 0.0)
            {
                if (loopLength > 0.0 && beyond >= loopLength)
                    beyond = std::fmod(beyond, loopLength);
                position = loopStart + beyond - increment;
            }
        }
        position += increment;
        if (!(position < end))
            stopAt(i);

        return voice.playing;
    }

    // Samples from i on while the voice is steady: neither attack, release nor glide, a level that
    // stays or approaches its sustain, a pitch that stays or follows the LFO, and no loop turn, end
    // or new part ahead. They run without calls, the state in registers; the first sample that
    // needs more is left to step, and returned.
    int32_t stepSteadily(int32_t i, int32_t length)
    {
        if (voice.releasing || voice.attacking || voice.glideMs > 0.0f)
            return i;
        const bool pitchMoves = modulation.lfoDepth > 0.0f;
        if (!pitchMoves && voice.lfoPitchApplied)
            return i;
        // A decay that a step no longer changes has settled for good: the same level goes in and
        // comes out every time.
        if (decayCoef != 0.0f && level + (sustainLevel - level) * decayCoef != level)
            return pitchMoves ? steady<true, true>(i, length) : steady<false, true>(i, length);
        return pitchMoves ? steady<true, false>(i, length) : steady<false, false>(i, length);
    }

    template <bool pitchMoves, bool levelMoves>
    int32_t steady(int32_t i, int32_t length)
    {
        double pos = position;
        double inc = increment;
        float lvl = level;
        typename Frames::Cursor cursor = frames.cursor();
        const float gain = volumeGain * voice.velocityGain;
        float gainLeft = lvl * gain * leftGain;
        float gainRight = lvl * gain * rightGain;
        const float glideRatio = voice.glideRatio;
        const double baseIncrement = voice.baseIncrement;
        const bool lfoOnPitch = modulation.lfoOnPitch;
        const float* pitch = modulation.pitchCurrent.data();
        const uint8_t* pitchChanging = modulation.pitchChanging.data();
        const float* lfoRatio = modulation.lfoPitchRatio.data();
        double* readPosition = scratch.readPosition.data();
        float* gainsLeft = scratch.gainLeft.data();
        float* gainsRight = scratch.gainRight.data();

        const int32_t first = i;
        // Where the next run of positions computed apart from each other may start.
        int32_t nextLeap = i;
        for (; i < length; ++i)
        {
            if constexpr (!pitchMoves)
            {
                if (pitchChanging[i] != 0)
                    break;
            }
            if constexpr (leaps<pitchMoves, levelMoves>)
            {
                if (i == nextLeap)
                {
                    const int32_t from = i;
                    i = leap(i, length, pos, inc, cursor, gainLeft, gainRight);
                    // A leap stops before a power of two, which one step passes; where none was
                    // possible (a start at 0, an increment halfway between grid steps) the next
                    // try waits a little.
                    nextLeap = i + (i > from ? 1 : 16);
                    if (i == length || pitchChanging[i] != 0)
                        break;
                }
            }
            double nextIncrement = inc;
            if constexpr (pitchMoves)
            {
                float factor = pitch[i] * glideRatio;
                if (lfoOnPitch)
                    factor *= lfoRatio[i];
                nextIncrement = baseIncrement * static_cast<double>(factor);
            }
            const double next = pos + nextIncrement;
            if ((looping && next >= loopEnd) || !(next < end))
                break;
            double streamNext = 0.0;
            if constexpr (Frames::streams)
            {
                streamNext = cursor.position + inc;
                if (!cursor.staysInPart(streamNext))
                    break;
            }

            readPosition[i] = Frames::streams ? cursor.position : pos;
            if constexpr (levelMoves)
            {
                lvl += (sustainLevel - lvl) * decayCoef;
                gainLeft = lvl * gain * leftGain;
                gainRight = lvl * gain * rightGain;
            }
            gainsLeft[i] = gainLeft;
            gainsRight[i] = gainRight;
            inc = nextIncrement;
            pos = next;
            if constexpr (Frames::streams)
                cursor.position = streamNext;
        }

        position = pos;
        increment = inc;
        level = lvl;
        frames.moveTo(cursor);
        if constexpr (pitchMoves)
        {
            if (i > first)
                voice.lfoPitchApplied = lfoOnPitch;
        }
        return i;
    }

    // Voices at a steady pitch and level read at positions that a leap can compute apart from
    // each other (see EvenRun.h).
    template <bool pitchMoves, bool levelMoves>
    static constexpr bool leaps = !pitchMoves && !levelMoves;

    // Samples from i on whose positions lie evenly spaced before the next pitch change, loop turn,
    // end, power of two and (streaming) part boundary: their read positions and gains are filled in
    // at once and the positions moved past them. Returns the first sample not filled.
    int32_t leap(int32_t i, int32_t length, double& pos, double inc, typename Frames::Cursor& cursor,
                 float gainLeft, float gainRight)
    {
        // Sample i is kept while the position after it lies below the loop's end and the sample's,
        // the pitch stays and a streaming voice's next read stays in its part.
        const EvenRun run = evenRun(pos, inc, length - i);
        const double limit = looping ? std::min(loopEnd, end) : end;
        int32_t count = positionsBelow(pos, run, limit);
        double readStart = pos;
        double readStep = run.step;
        EvenRun streamRun{};
        if constexpr (Frames::streams)
        {
            // The stream position moves by the same increment from its own start.
            streamRun = evenRun(cursor.position, inc, count);
            count = positionsBelow(cursor.position, streamRun, cursor.leapLimit());
            readStart = cursor.position;
            readStep = streamRun.step;
        }
        const int32_t stillFrom = modulation.lastPitchChange + 1;
        for (int32_t k = i; k < stillFrom && k < i + count; ++k)
            if (modulation.pitchChanging[static_cast<size_t>(k)] != 0)
                count = k - i;
        if (count == 0)
            return i;
        const int32_t rendered = renderSteadily(i, {readStart, readStep, gainLeft, gainRight, count});
        if (rendered < count)
        {
            // Every position of the run is exact, so is the one the rest starts from.
            const auto rest = static_cast<size_t>(i + rendered);
            kernelSet.fillSteady({readStart + static_cast<double>(rendered) * readStep, readStep, gainLeft,
                                  gainRight, count - rendered},
                                 scratch.readPosition.data() + rest, scratch.gainLeft.data() + rest,
                                 scratch.gainRight.data() + rest);
        }
        pos += static_cast<double>(count) * run.step;
        if constexpr (Frames::streams)
            cursor.position += static_cast<double>(count) * streamRun.step;
        return i + count;
    }

    // A steady stretch from sample i on, rendered and mixed in one pass as far as its frames can be
    // read directly; returns how far that was. What came before is mixed first, so that every
    // sample up to the stretch's end has been mixed when it returns.
    int32_t renderSteadily(int32_t i, const kernels::SteadyStretch& stretch)
    {
        const kernels::TapSource source = frames.taps(stretch.start);
        if (source.lastIndex < source.firstIndex)
            return 0;
        interpolateUpTo(i);
        mixUpTo(i);
        const int32_t at = modulation.offset + i;
        const kernels::MixTarget target{out.channels[leftChannel] + at, out.channels[leftChannel + 1] + at,
                                        modulation.masterLeft.data() + i, modulation.masterRight.data() + i};
        const int32_t rendered = kernelSet.renderSteady(source, stretch, target);
        interpolated = mixed = i + rendered;
        return rendered;
    }

    // The voice's moving state is kept here while the span runs, and handed back before anything
    // else may read or change it.
    void loadState()
    {
        position = voice.position;
        increment = voice.increment;
        level = voice.level;
        frames.reload();

        const MSample& s = *voice.sample;
        volumeGain = relaxedLoad(s.volumeGain);
        leftGain = relaxedLoad(s.leftGain);
        rightGain = relaxedLoad(s.rightGain);
        attackCoef = relaxedLoad(s.attackCoef);
        decayCoef = relaxedLoad(s.decayCoef);
        releaseCoef = relaxedLoad(s.releaseCoef);
        sustainLevel = relaxedLoad(s.sustainLevel);

        const SampleRecord& r = s.record;
        looping = r.loopMode == loopModeLoop;
        loopEnd = static_cast<double>(r.loopEnd);
        loopStart = static_cast<double>(r.loopStart);
        loopLength = static_cast<double>(r.loopEnd) - static_cast<double>(r.loopStart);
        end = static_cast<double>(r.end);
        mono = voice.mono;
    }

    void storeState()
    {
        voice.position = position;
        voice.increment = increment;
        voice.level = level;
        frames.sync();
    }

    bool stepEnvelope()
    {
        if (voice.releasing)
        {
            if (releaseCoef == 0.0f)
                level = 0.0f;
            const float rate =
                (voice.stealing || voice.quickReleasing) ? engine::fastReleaseRate : releaseCoef;
            level -= (level + engine::releaseTarget) * rate;
            return level <= 0.0f;
        }
        if (voice.attacking)
        {
            level += (engine::attackTarget - level) * attackCoef;
            if (level > 1.0f)
            {
                level = 1.0f;
                voice.attacking = false;
            }
        }
        else if (decayCoef != 0.0f)
        {
            level += (sustainLevel - level) * decayCoef;
        }
        return false;
    }

    void updatePitch(size_t at)
    {
        float factor = modulation.pitchCurrent[at] * voice.glideRatio;
        voice.lfoPitchApplied = false;
        if (modulation.lfoOnPitch)
        {
            factor *= modulation.lfoPitchRatio[at];
            voice.lfoPitchApplied = modulation.lfoDepth != 0.0f;
        }
        increment = voice.baseIncrement * static_cast<double>(factor);
    }

    // The voice stops on sample i. Its waiting note, if it has one, starts there: from then on the
    // frames come from another sample, and may go to another pair.
    void stopAt(int32_t i)
    {
        interpolateUpTo(i + 1);
        storeState();
        {
            ModulationAt modulationThere(voice.instrument, modulation, i);
            voice.stop();
        }
        if (!voice.playing)
            return;
        loadState();
        const int32_t channel = leftChannelOf(voice, out.count);
        if (channel != leftChannel)
        {
            // Sample i itself is mixed into the new pair, as renderFrame's caller does.
            mixUpTo(i);
            leftChannel = channel;
        }
    }

    // Interpolates the frames read at positions [interpolated, to).
    void interpolateUpTo(int32_t to)
    {
        const int32_t from = interpolated;
        if (to <= from)
            return;
        interpolated = to;

        const kernels::TapSource source = frames.taps(scratch.readPosition[static_cast<size_t>(from)]);
        float* left = scratch.valueLeft.data();
        float* right = scratch.valueRight.data();
        const int32_t slow = kernelSet.interpolate(source, scratch.readPosition.data() + from, to - from,
                                                   left + from, right + from, scratch.slowIndices.data());
        for (int32_t s = 0; s < slow; ++s)
        {
            const auto at = static_cast<size_t>(from + scratch.slowIndices[static_cast<size_t>(s)]);
            frames.readExactly(scratch.readPosition[at], left[at], right[at]);
        }
        if (mono)
            std::memcpy(right + from, left + from, static_cast<size_t>(to - from) * sizeof(float));
    }

    void mixUpTo(int32_t to)
    {
        const int32_t from = mixed;
        if (to <= from)
            return;
        mixed = to;
        float* left = out.channels[leftChannel] + modulation.offset;
        float* right = out.channels[leftChannel + 1] + modulation.offset;
        kernelSet.mix(left, scratch.valueLeft.data(), scratch.gainLeft.data(), modulation.masterLeft.data(),
                      from, to);
        kernelSet.mix(right, scratch.valueRight.data(), scratch.gainRight.data(),
                      modulation.masterRight.data(), from, to);
    }

    MVoice& voice;
    Frames& frames;
    const ModulationSpan& modulation;
    VoiceScratch& scratch;
    const OutputChannels& out;
    const kernels::KernelSet& kernelSet;

    int32_t interpolated = 0;
    int32_t mixed = 0;
    int32_t leftChannel = 0;

    double position = 0.0;
    double increment = 0.0;
    float level = 0.0f;

    float volumeGain = 0.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float sustainLevel = 0.0f;
    bool looping = false;
    double loopEnd = 0.0;
    double loopStart = 0.0;
    double loopLength = 0.0;
    double end = 0.0;
    bool mono = false;
};
} // namespace

void MVoice::renderSpan(const ModulationSpan& modulation, VoiceScratch& scratch, const OutputChannels& out)
{
    MemoryFrames frames(*this);
    SpanRenderer<MemoryFrames>(*this, frames, modulation, scratch, out).render();
}

void MDSVoice::renderSpan(const ModulationSpan& modulation, VoiceScratch& scratch, const OutputChannels& out)
{
    StreamedFrames frames(*this);
    SpanRenderer<StreamedFrames>(*this, frames, modulation, scratch, out).render();
}
