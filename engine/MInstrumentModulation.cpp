// Modulation and settings operations of MInstrument.

#include "MInstrument.h"

void MInstrument::applySettings()
{
    if (delegate != nullptr)
        delegate->settingsChanged();
}

void MInstrument::setSampleRate(float rate)
{
    sampleRate = rate;
}

void MInstrument::setPitchBendAmount(float amount)
{
    pitchBendAmount = amount;
}

void MInstrument::resetControllers() {}
