#pragma once

// What a fuzz target does with an instrument it has loaded: it sets `suspended` around the load as
// the processor does, then plays a few notes across the keyboard with controllers, a pitch bend
// and releases, rendered offline into all 32 outputs, so that streaming voices wait for their
// refills and every run of an input plays the same. One thread plays the part of both the loading
// and the audio thread.

#include <string>

class MInstrument;

// Loads path into instrument and, when it loads, plays it; returns whether it loaded.
bool loadAndPlay(MInstrument& instrument, const std::string& path);

void playBriefly(MInstrument& instrument);
