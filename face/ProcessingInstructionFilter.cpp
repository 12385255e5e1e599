/*
 * Scans for each "<?" that has a later "?>", overwrites that whole instruction with as many
 * spaces, and resumes after it.
 */
#include "ProcessingInstructionFilter.h"

std::string withoutProcessingInstructions(std::string text)
{
    for (size_t start = text.find("<?"); start != std::string::npos; start = text.find("<?", start))
    {
        const size_t end = text.find("?>", start + 2);
        if (end == std::string::npos)
            break;
        text.replace(start, end + 2 - start, end + 2 - start, ' ');
        start = end + 2;
    }
    return text;
}
