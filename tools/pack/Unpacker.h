#pragma once

// Takes an instrument file apart into a folder that vornel-pack builds it from again: the
// description (README.md gives the format), a WAV file for each embedded sound, the face picture
// and the layout. Packed into a file in that folder, the description gives back the same bytes
// wherever the description format can say them; notes say where it cannot. Any thread.

#include <string>
#include <vector>

namespace pack
{
// Unpacks instrumentPath into folder, which must not exist or be empty; nothing is left in it
// unless the whole instrument was unpacked. Notes tell what a repacked file will not hold as
// this one does; on failure returns false with a message in error.
bool unpackInstrument(const std::string& instrumentPath, const std::string& folder,
                      std::vector<std::string>& notes, std::string& error);
} // namespace pack
