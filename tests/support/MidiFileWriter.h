#pragma once

// Standard MIDI files for the tests that render through the render tool.

#include <string>
#include <vector>

struct MidiNote
{
    int key;
    int start;  // in ticks of 1/960 s
    int length; // in ticks
    int velocity = 100;
};

// A format 0 file at 480 ticks per beat and 120 beats per minute, so that a tick is 1/960 s, with
// every note on channel 1; false when it cannot be written.
bool writeMidiFile(const std::string& path, const std::vector<MidiNote>& notes);
