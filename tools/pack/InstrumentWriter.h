#pragma once

// Writes instrument files (".vrq") for tests, users and the demo: the texts, settings, face and
// groups of an instrument, with each sample's audio either left in its WAV file beside the
// instrument (stored as a path relative to the instrument file) or embedded in the instrument file
// in its 16-bit or float format, every distinct sound once. Any thread; one writer per file.

#include "sfz/InstrumentDescription.h"

#include <string>

namespace pack
{
// The writer stores the instruments the SFZ importer builds, in the same structures.
using sfz::defaultGroupRecord;
using sfz::defaultInstrumentRecord;
using sfz::GroupEntry;
using sfz::InstrumentDescription;
using sfz::SampleEntry;
using sfz::sampleRecordForSound;

// The sample path stored for a WAV file in an instrument written to outputPath: relative to the
// instrument's folder with "/" separators, or the absolute path when there is no relative one.
std::string storedSamplePath(const std::string& wavPath, const std::string& outputPath);

// Writes the instrument; on failure returns false with a message in error. The file is written
// beside outputPath under another name and takes its place only once it is whole: a failure
// leaves no partial file and whatever was at outputPath before.
bool writeInstrument(const InstrumentDescription& instrument, const std::string& outputPath,
                     std::string& error);
} // namespace pack
