#pragma once

// Plays SFZ files without an instrument file in between: the importer's instrument is built in
// memory, as the instrument-file reader builds one, with each sample reading its sound from the
// file beside the SFZ file (streamed from disk where the instrument's settings say so, as a WAV
// file named by an instrument file is). The player and vornel-render load SFZ files this way.
// Loading thread, with the instrument suspended, as for loadInstrumentFile.

#include "InstrumentDescription.h"

#include <string>
#include <vector>

class MInstrument;

namespace sfz
{
// Whether the player can take the instrument as it stands: texts that an instrument file could
// hold, and settings within the limits the instrument-file reader accepts. A description that
// fails here would be refused as an instrument file too; error says why.
bool descriptionPlayable(const InstrumentDescription& description, std::string& error);

// Refills the instrument in place from the description, as loadInstrumentFile does from an
// instrument file: the same groups, samples, frames and settings, with the same progress reports
// through the instrument's delegate (a sample whose sound cannot be read any more is reported
// left out). A description that is not playable leaves the instrument as it was. False with error
// set when it is refused (then, or when the samples need more memory than is allowed, after which
// the instrument is empty as after a refused instrument file); false with error empty when the
// delegate stopped the load.
bool buildInstrument(MInstrument& instrument, const InstrumentDescription& description, std::string& error);

// Imports the SFZ file and builds it into the instrument. notes gets what the import notes (what
// has no counterpart here, what plays differently), each a line of text. An SFZ file the import
// refuses leaves the instrument as it was, with "file:line: ..." in error.
bool loadSfzInstrument(MInstrument& instrument, const std::string& sfzPath, std::vector<std::string>& notes,
                       std::string& error);
} // namespace sfz
