#pragma once

// Blanks out the processing instructions ("<?...?>") of a layout before JUCE's parser reads it.
// The parser skips them wherever it skips white space, but one that is followed by text inside an
// element sends it round the same few characters for ever. Blanked, they are the white space the
// parser took them for, so every layout reads as before; those inside attribute values, comments
// and CDATA sections are text, and are left alone. Any thread.

#include <string>

// The text with every processing instruction that has its "?>" replaced by spaces, so that the
// rest keeps its place.
std::string withoutProcessingInstructions(std::string text);
