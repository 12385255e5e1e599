#pragma once

// The refills of a streaming pass tell the frame sources what they will read before any of them
// reads, so that a source can fetch its frames together with the others' (MFrameSource).

#include <cstdint>

class MSample;

// Streaming thread: tells the sample's frame source the frames that readWindow(startFrame) will
// read, and returns where the following window begins when every read gives what it asks for.
uint64_t expectWindowReads(const MSample& sample, uint64_t startFrame);
