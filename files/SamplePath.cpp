#include "InstrumentFile.h"

std::string resolveSamplePath(const std::string& samplePath, const std::string&, char)
{
    return samplePath;
}
