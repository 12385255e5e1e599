#pragma once

// Writes the smallest SoundFont 2 file that plays the looped sound: one preset of one instrument
// whose two zones hold the sound's left and right channels as linked mono samples, panned hard to
// their sides, looping while the key is held.

#include "LoopedSound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench
{
std::vector<uint8_t> soundFontBytes(const LoopedSound& sound);

// False when the file cannot be written.
bool writeSoundFont(const std::string& path, const LoopedSound& sound);
} // namespace bench
