#pragma once

// The text description from which vornel-pack builds an instrument file; README.md gives the
// format. Any thread.

#include "InstrumentWriter.h"

#include <string>

namespace pack
{
// Parses a description. File names in it (samples, face image, layout) are taken relative to
// baseFolder unless absolute; samples are opened to find their length, loop and root key.
// On failure returns false with "line N: ..." in error.
bool parseDescription(const std::string& text, const std::string& baseFolder, InstrumentDescription& out,
                      std::string& error);

// Reads and parses a description file, with file names relative to its folder; a folder stands for
// the description file in it that an unpacked instrument has.
bool readDescriptionFile(const std::string& path, InstrumentDescription& out, std::string& error);
} // namespace pack
