#pragma once

// Blanks out the processing instructions ("<?...?>") of a layout before JUCE's parser reads it.
// The parser skips them wherever it skips white space, but one that is followed by text inside an
// element sends it round the same few characters for ever. Where the parser sees one in a damaged
// layout cannot be told without parsing it as the parser does (a stray quote or an illegal
// character in a tag changes what it takes for text), so every one is blanked, wherever it stands:
// a well-formed layout holds them only where the parser skips them (a '<' cannot stand in an
// attribute value), or in comments and CDATA sections (the only text the face reads is picture
// data in base64, which holds no '<'). Blanked, they are the white space the parser took them for,
// so every such layout reads as before. Any thread.

#include <string>

// The text with every processing instruction that has its "?>" replaced by spaces, so that the
// rest keeps its place.
std::string withoutProcessingInstructions(std::string text);
