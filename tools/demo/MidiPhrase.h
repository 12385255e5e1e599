#pragma once

// The short MIDI phrase that `make run` plays through the demo instrument, written as a standard
// MIDI file (format 0).

#include <string>

namespace demo
{
bool writePhrase(const std::string& path);
}
