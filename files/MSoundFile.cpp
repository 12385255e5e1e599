#include "MSoundFile.h"

void MSoundFile::writeEmbedded(MFileStream&, int32_t) {}

std::string MSoundFile::getFileName()
{
    return baseText;
}
