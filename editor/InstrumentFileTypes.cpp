/*
 * Builds both the choosers' pattern string and the extension test from the one
 * instrumentExtensions list, in its order.
 */
#include "InstrumentFileTypes.h"

namespace editor
{
juce::String instrumentFilePatterns()
{
    juce::StringArray patterns;
    for (const char* extension : instrumentExtensions)
        patterns.add(juce::String("*") + extension);
    // The patterns join with semicolons, which yields "*.vrq;*.sfz".
    return patterns.joinIntoString(";");
}

bool isInstrumentFile(const juce::File& file)
{
    for (const char* extension : instrumentExtensions)
        if (file.hasFileExtension(extension))
            return true;
    return false;
}
} // namespace editor
