#pragma once

// Free functions of the instrument-file layer. The reader itself is MInstrument::loadInstrumentFile.

#include <string>

// Reads the name (or, with wantVendor, the vendor) of an instrument file after testing its magic and
// version as the reader does; leaves out unchanged when the file cannot be opened or is refused.
void peekInstrumentText(const std::string& path, std::string& out, bool wantVendor);

// The path of a sample's WAV file from the path stored in the instrument file and the instrument
// file's own path, for paths whose separator is `separator` ('\\' or '/').
std::string resolveSamplePath(const std::string& samplePath, const std::string& instrumentPath,
                              char separator = '/');
