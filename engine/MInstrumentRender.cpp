// The block renderer of MInstrument. renderBlock goes through a block in spans between the samples
// where events are due: for each span the instrument-wide modulation is computed once, sample by
// sample, then every playing voice renders the whole span and mixes it into its output pair (voices
// in the same order as sample by sample, so every channel's sums are the same), and last the reverb
// and the clip run over the span. renderBlockReference renders sample by sample through every
// voice's renderFrame; the two give the same output to the bit. Audio thread only.

#include "MInstrument.h"

#include "FrameKernels.h"

#include "MGroup.h"
#include "MSample.h"
#include "MVoice.h"
#include "Relaxed.h"
#include "RenderSpan.h"

#include <algorithm>
#include <cmath>

void MInstrument::renderBlock(float* const* channels, int32_t numChannels, int32_t numSamples)
{
    for (int32_t c = 0; c < numChannels; ++c)
        std::fill_n(channels[c], std::max(numSamples, 0), 0.0f);

    streamClock.beginBlock(relaxedLoad(sampleRate), numSamples);
    if (numChannels < 2 || suspended.load(std::memory_order_acquire))
        return;

    for (int32_t i = 0; i < numSamples;)
    {
        dispatchEventsUpTo(i, i == numSamples - 1);
        const int32_t next = nextDispatchSample(i, numSamples);
        for (int32_t from = i; from < next; from += engine::maxSpanFrames)
            renderSpan(channels, numChannels, from, std::min(next, from + engine::maxSpanFrames));
        i = next;
    }
}

void MInstrument::renderSpan(float* const* channels, int32_t numChannels, int32_t from, int32_t to)
{
    ModulationSpan& modulation = *modulationSpan;
    modulation.offset = from;
    modulation.length = to - from;
    stepModulation(modulation);

    const OutputChannels out{channels, numChannels};
    const size_t count = playingVoiceCount > 0 ? voices.size() : 0;
    for (size_t v = 0; v < count; ++v)
    {
        // The frames of the next voice are on their way from memory while this one renders: with
        // many voices each reading its own stretch of memory, most of them would otherwise wait
        // for their first frames.
        if (v + 1 < count && voices[v + 1]->playing)
            voices[v + 1]->prefetchSpan(modulation.length);
        MVoice& voice = *voices[v];
        if (voice.playing)
            voice.renderSpan(modulation, *voiceScratch, out);
    }

    finishSamples(channels, numChannels, from, to);
}

void MInstrument::finishSamples(float* const* channels, int32_t numChannels, int32_t from, int32_t to)
{
    // Only the first pair has the reverb, and only while its level is up: at 0 the reverb stands
    // still and its tail resumes when the level comes back.
    const float reverbLevel = relaxedLoad(record.reverbLevel);
    if (reverbLevel > 0.0f)
    {
        for (int32_t i = from; i < to; ++i)
        {
            // The reverb would keep a value that is not finite in its delay lines for ever.
            for (int32_t c = 0; c < 2; ++c)
                if (!std::isfinite(channels[c][i]))
                    channels[c][i] = kernels::clipped(channels[c][i]);
            float wetLeft = 0.0f;
            float wetRight = 0.0f;
            reverb.process(channels[0][i], channels[1][i], wetLeft, wetRight);
            channels[0][i] += wetLeft * reverbLevel;
            channels[1][i] += wetRight * reverbLevel;
        }
    }
    const int32_t pairCount = numChannels / 2;
    const kernels::ClipFunction clip = kernels::activeKernels().clip;
    for (int32_t c = 0; c < 2 * pairCount; ++c)
        clip(channels[c], from, to);
}

void MInstrument::renderBlockReference(float* const* channels, int32_t numChannels, int32_t numSamples)
{
    for (int32_t c = 0; c < numChannels; ++c)
        std::fill_n(channels[c], std::max(numSamples, 0), 0.0f);

    streamClock.beginBlock(relaxedLoad(sampleRate), numSamples);
    if (numChannels < 2 || suspended.load(std::memory_order_acquire))
        return;

    for (int32_t i = 0; i < numSamples; ++i)
    {
        dispatchEventsUpTo(i, i == numSamples - 1);
        stepModulation();

        const float masterLeft = gainCurrent * relaxedLoad(leftGain);
        const float masterRight = gainCurrent * relaxedLoad(rightGain);
        for (auto& voice : voices)
        {
            float left = 0.0f;
            float right = 0.0f;
            if (!voice->renderFrame(left, right))
                continue;

            const MGroup* group = voice->getSample()->group;
            const int32_t pair = group != nullptr ? relaxedLoad(group->record.output) : 0;
            // 64-bit so that no stored output number overflows.
            int64_t leftChannel = 2 * static_cast<int64_t>(pair);
            if (pair < 0 || leftChannel + 1 >= numChannels)
                leftChannel = 0;
            channels[leftChannel][i] += left * masterLeft;
            channels[leftChannel + 1][i] += right * masterRight;
        }
        finishSamples(channels, numChannels, i, i + 1);
    }
}
