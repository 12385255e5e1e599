#pragma once

// Blanks out the document type declarations of a layout before JUCE's parser reads it. The parser
// expands the entities such a declaration defines recursively and without limit, so one entity
// that names itself exhausts the stack; layouts use only the standard entities, which still apply.
// Any thread.

#include <string>

// The text with every "<!DOCTYPE ...>" (up to its matching '>', nested brackets counted as the
// parser counts them) replaced by spaces, so that the rest keeps its place.
std::string withoutDocumentType(std::string text);
