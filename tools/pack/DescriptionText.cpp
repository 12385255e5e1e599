/*
 * Builds description text in a buffer, one line per call, in call order, and str() returns it.
 * Keys, values and section names pass through lineSafe, which flattens and trims them and adds a
 * note to the caller's vector whenever that changes the text. Comments are flattened without a
 * note.
 */
#include "DescriptionText.h"

#include <algorithm>

namespace pack
{
void DescriptionText::comment(const std::string& line)
{
    std::string oneLine = line;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
    text += "# " + oneLine + "\n";
}

void DescriptionText::blankLine()
{
    text += "\n";
}

void DescriptionText::setting(const std::string& key, const std::string& value)
{
    // The key serves as the subject of any note, e.g. "vendor 'X' loses its line breaks…".
    text += key + " = " + lineSafe(key, value) + "\n";
}

void DescriptionText::groupSection(const std::string& name)
{
    text += "\n[group " + lineSafe("the group name", name) + "]\n";
}

void DescriptionText::sampleSection(const std::string& file)
{
    text += "\n[sample " + lineSafe("the sample file", file) + "]\n";
}

// Only spaces and tabs are trimmed, after line breaks have become spaces: "Kick\n" becomes "Kick "
// and then "Kick", and a note is added.
std::string DescriptionText::lineSafe(const std::string& what, const std::string& value)
{
    std::string safe = value;
    std::replace(safe.begin(), safe.end(), '\n', ' ');
    std::replace(safe.begin(), safe.end(), '\r', ' ');
    const char* space = " \t";
    const size_t first = safe.find_first_not_of(space);
    safe = first == std::string::npos ? std::string()
                                      : safe.substr(first, safe.find_last_not_of(space) - first + 1);
    if (safe != value)
        notes.push_back(what + " '" + safe + "' loses its line breaks or the spaces at its ends");
    return safe;
}
} // namespace pack
