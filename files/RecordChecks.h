#pragma once

// Whether settings records that come from outside (an instrument file, a saved state) can be put
// into effect: their structural settings fit in memory and their values are numbers the engine
// can play with. The instrument reader and the processor's state restore both ask here, so that
// a state is refused exactly where a file would be. Pure functions; any thread.

#include "engine/Records.h"

#include <cstdint>

// The stored settings of an instrument: voice count and streaming buffers within their limits and
// together within the voices' memory limit; levels, times, pan, LFO and reverb settings finite
// and within their limits.
bool instrumentSettingsFit(const InstrumentRecord& stored);

// The settings of a group: its envelope offsets, fade time, level and pan finite and within limits.
bool groupSettingsFit(const GroupRecord& stored);

// The settings of a sample: its level, pan, envelope and tuning finite and within limits.
bool sampleSettingsFit(const SampleRecord& stored);

// Bytes of the streaming buffers of the voices that the stored settings make: two buffers of
// stereo frames per voice, 16-bit or float; 0 when the instrument does not stream.
int64_t storedVoiceBufferBytes(const InstrumentRecord& stored);
