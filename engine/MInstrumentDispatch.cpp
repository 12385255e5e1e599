// Note dispatch and voice allocation of MInstrument.

#include "MInstrument.h"

#include "MVoice.h"

void MInstrument::postMidiEvent(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void MInstrument::renderBlock(float* const* channels, int32_t numChannels, int32_t numSamples)
{
    for (int32_t c = 0; c < numChannels; ++c)
        for (int32_t i = 0; i < numSamples; ++i)
            channels[c][i] = 0.0f;
}

void MInstrument::stopAllVoices()
{
    for (auto& voice : voices)
        voice->stop();
}

void MInstrument::releaseAllVoices() {}
void MInstrument::fadeOutAllVoices() {}
