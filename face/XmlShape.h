#pragma once

// The shape of an XML text (how deeply its elements nest, how many elements and attributes it
// holds), found by a light scan before the text goes to JUCE's parser, which recurses once per
// level and spends many times a document's size on its elements. Comments, CDATA sections,
// processing instructions and declarations are skipped; every other '<' that does not close an
// element counts as one, so the counts never fall below what the parser would build. Any thread.

#include <juce_core/juce_core.h>

#include <cstdint>

struct XmlShape
{
    int depth = 0; // the document element alone is 1
    int64_t elements = 0;
    int64_t attributes = 0;
};

XmlShape scanXmlShape(const juce::String& text);
