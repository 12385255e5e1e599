#pragma once

// Builds an instrument from an SFZ file: its regions become samples in groups whose rules give
// the SFZ behaviour (layers and zones, round robins, random choices, key switches, release
// triggers, chokes). tools/pack/README.md says how each opcode maps and where this player
// differs. Any thread.

#include "InstrumentDescription.h"

#include <set>
#include <string>
#include <vector>

namespace sfz
{
// Reads the SFZ file at sfzPath into instrument, with its audio embedded or beside the instrument.
// Notes tell, once each with the number of regions concerned, what has no counterpart here and
// what plays differently. On failure returns false with "file:line: ..." in error.
bool importSfz(const std::string& sfzPath, bool embedAudio, InstrumentDescription& instrument,
               std::vector<std::string>& notes, std::string& error);

// What an instrument library shows of an SFZ file, from its text alone (its samples are not
// opened): the instrument's name, as an import gives it (the label of its <control> header, or
// else the file's name without its extension), and the files its text includes, with dots and
// symbolic links resolved, which are parts of this instrument rather than instruments of their
// own. False when the text cannot be read or holds no region.
struct SfzListing
{
    std::string name;
    std::set<std::string> includedFiles;
};
bool readSfzListing(const std::string& sfzPath, SfzListing& out);

// The name alone.
bool readSfzName(const std::string& sfzPath, std::string& name);
} // namespace sfz
