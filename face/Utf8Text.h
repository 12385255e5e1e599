#pragma once

// Text from bytes that ought to be UTF-8 but come from a file. JUCE walks UTF-8 without checking
// it: a lead byte whose continuation bytes are missing makes it step past the end of the text. So
// every byte that does not begin a well-formed sequence reads as U+FFFD (the replacement
// character), and the rest of the text keeps its characters. Any thread.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

juce::String utf8Text(const char* bytes, size_t size);

inline juce::String utf8Text(const std::string& bytes)
{
    return utf8Text(bytes.data(), bytes.size());
}
