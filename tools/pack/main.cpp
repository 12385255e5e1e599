// vornel-pack: builds an instrument file (".vrq") from a text description or an SFZ instrument,
// and takes instrument files apart into descriptions again (README.md).

#include "Description.h"
#include "InstrumentWriter.h"
#include "Unpacker.h"

#include "sfz/SfzImporter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr const char* usage =
    "usage: vornel-pack [--from description|sfz] [--beside] INPUT OUTPUT.vrq\n"
    "       vornel-pack --unpack INSTRUMENT.vrq FOLDER\n"
    "INPUT is a description, a folder holding one (instrument.txt), or an SFZ file\n"
    "(by its .sfz extension or --from sfz); --beside keeps an SFZ instrument's\n"
    "audio in its WAV files instead of inside the instrument file.\n";

// Mistakes on the command line exit with 2 and print the usage text; failures while working exit
// with 1 through failure().
int usageError(const std::string& problem)
{
    std::fprintf(stderr, "vornel-pack: %s\n%s", problem.c_str(), usage);
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "vornel-pack: %s\n", message.c_str());
    return 1;
}

// Notes are printed even when the work then fails, ahead of the error message.
void printNotes(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes)
        std::fprintf(stderr, "vornel-pack: note: %s\n", note.c_str());
}

// Compares the last four characters without regard to case, so "Piano.SFZ" counts; shorter paths
// never match.
bool hasSfzExtension(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sfz";
}
} // namespace

int main(int argc, char** argv)
{
    std::string from;
    bool beside = false;
    bool unpack = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--unpack")
            unpack = true;
        else if (argument == "--beside")
            beside = true;
        else if (argument == "--from")
        {
            // --from consumes the next argument as its value; if no argument follows, it is a
            // usage error.
            if (++i == argc)
                return usageError("--from needs 'description' or 'sfz'");
            from = argv[i];
            if (from != "description" && from != "sfz")
                return usageError("--from takes 'description' or 'sfz', not '" + from + "'");
        }
        else if (argument.size() > 1 && argument[0] == '-' && argument != "-")
            return usageError("unknown option " + argument);
        else
            operands.push_back(argument);
    }
    // Both modes take exactly two paths: the input first, the output second.
    if (operands.size() != 2)
        return usageError("expected two paths");

    std::vector<std::string> notes;
    std::string error;
    if (unpack)
    {
        // All options are collected before this check, so --beside or --from is refused with
        // --unpack in any order.
        if (beside || !from.empty())
            return usageError("--unpack takes no other option");
        const bool unpacked = pack::unpackInstrument(operands[0], operands[1], notes, error);
        printNotes(notes);
        return unpacked ? 0 : failure(error);
    }

    // An explicit --from decides, and the extension counts only without it: "--from description
    // x.sfz" is read as a description.
    const bool sfz = from == "sfz" || (from.empty() && hasSfzExtension(operands[0]));
    if (beside && !sfz)
        return usageError("--beside is for SFZ instruments; a description says where its audio goes");
    pack::InstrumentDescription instrument;
    if (sfz)
    {
        const bool imported = sfz::importSfz(operands[0], !beside, instrument, notes, error);
        printNotes(notes);
        if (!imported)
            return failure(error);
    }
    else if (!pack::readDescriptionFile(operands[0], instrument, error))
    {
        // Errors from a description are prefixed with its path; errors from SFZ import are printed
        // as they come.
        return failure(operands[0] + ": " + error);
    }
    // Reached only after the instrument was read without error.
    if (!pack::writeInstrument(instrument, operands[1], error))
        return failure(error);
    return 0;
}
