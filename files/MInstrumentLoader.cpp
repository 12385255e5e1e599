// The instrument-file reader.

#include "engine/MInstrument.h"

#include "InstrumentFile.h"

bool MInstrument::loadInstrumentFile(const std::string&)
{
    return false;
}

void peekInstrumentText(const std::string&, std::string&, bool) {}
