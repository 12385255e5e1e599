#pragma once

// The instrument-file reader and the other free functions of the instrument-file layer.

#include <string>

class MInstrument;

// Refills the instrument in place from a ".vrq" file, on the loading thread while the instrument is
// suspended; reports progress and asks for missing samples through the instrument's delegate.
// False when the file cannot be read whole or the delegate stopped the load.
bool loadInstrumentFile(MInstrument& instrument, const std::string& path);

// Reads the name (or, with wantVendor, the vendor) of an instrument file after testing its magic and
// version as the reader does; leaves out unchanged when the file cannot be opened or is refused.
void peekInstrumentText(const std::string& path, std::string& out, bool wantVendor);

// The path of a sample's WAV file from the path stored in the instrument file and the instrument
// file's own path, for paths whose separator is `separator` ('\\' or '/').
std::string resolveSamplePath(const std::string& samplePath, const std::string& instrumentPath,
                              char separator = '/');
