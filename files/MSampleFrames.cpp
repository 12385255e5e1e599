// Creating a sample from its sound source and loading its frames into memory.

#include "engine/MSample.h"

#include "MSoundFile.h"

MSample::MSample(MInstrument* owner, const std::string&, MFileStream*, int64_t) : MSample(owner) {}

void MSample::loadAllFrames() {}
void MSample::preloadHead() {}
uint64_t MSample::readWindow(uint64_t startFrame, void*)
{
    return startFrame;
}
