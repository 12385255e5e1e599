#pragma once

// How deeply the elements of an XML text are nested, found by a light scan before the text goes
// to JUCE's recursive parser. Comments, CDATA sections, processing instructions and declarations
// are skipped; every other '<' that does not close an element counts as an opening, so the result
// never falls below what the parser would reach. Any thread.

#include <juce_core/juce_core.h>

// The deepest nesting found, counting the document element as 1; the scan stops as soon as it
// exceeds limit and then returns limit + 1.
int xmlNestingDepth(const juce::String& text, int limit);
