#pragma once

// Long stereo 16-bit sounds on disk, one per octave band, which the streaming cases play: made once
// in a scratch folder and kept for later runs. Played up to half an octave above their root, they
// last longer than any case.

#include <string>
#include <vector>

class MInstrument;

namespace bench
{
// The sounds' paths, in the temporary folder; empty when they cannot be written.
std::vector<std::string> makeLongSounds();

// Adds a sample of each sound to the instrument's first group, on eight key bands, so that voices
// read from all of them at different speeds. False with a message when one cannot be opened.
bool addLongSounds(MInstrument& instrument, const std::vector<std::string>& sounds);
} // namespace bench
