#include "MVoice.h"

#include "MInstrument.h"
#include "MSample.h"

MVoice::MVoice(MInstrument& owner) : instrument(owner) {}

bool MVoice::startNote(MSample*, uint8_t, uint8_t, uint8_t)
{
    return false;
}

bool MVoice::renderFrame(float& left, float& right)
{
    left = right = 0.0f;
    return false;
}

void MVoice::beginRelease() {}
void MVoice::fadeOut() {}
void MVoice::stop()
{
    playing = false;
}
void MVoice::steal() {}
void MVoice::cancelPending() {}
bool MVoice::hasPendingNote(uint8_t, uint8_t) const
{
    return false;
}
void MVoice::updateEnvelope() {}
void MVoice::readInterpolated(double, float& left, float& right)
{
    left = right = 0.0f;
}
void MVoice::readFrame(int64_t frame, bool, float& left, float& right)
{
    sample->frameAt(frame, left, right);
}
void MVoice::updatePitch() {}
