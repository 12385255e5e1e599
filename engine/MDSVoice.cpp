#include "MDSVoice.h"

#include "MInstrument.h"

MDSVoice::MDSVoice(MInstrument& owner) : MVoice(owner) {}

MDSVoice::~MDSVoice() = default;

bool MDSVoice::startNote(MSample* s, uint8_t noteNumber, uint8_t velocity, uint8_t tag)
{
    return MVoice::startNote(s, noteNumber, velocity, tag);
}

void MDSVoice::readInterpolated(double pos, float& left, float& right)
{
    MVoice::readInterpolated(pos, left, right);
}

void MDSVoice::readFrame(int64_t frame, bool fromNextBuffer, float& left, float& right)
{
    MVoice::readFrame(frame, fromNextBuffer, left, right);
}

void MDSVoice::service() {}
