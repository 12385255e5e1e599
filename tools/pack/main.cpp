// vornel-pack: builds an instrument file (".vrq") from a text description (README.md).

#include "Description.h"
#include "InstrumentWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vornel-pack DESCRIPTION OUTPUT.vrq\n");
        return 2;
    }
    pack::InstrumentDescription instrument;
    std::string error;
    if (!pack::readDescriptionFile(argv[1], instrument, error))
    {
        std::fprintf(stderr, "vornel-pack: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!pack::writeInstrument(instrument, argv[2], error))
    {
        std::fprintf(stderr, "vornel-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
