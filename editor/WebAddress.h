#pragma once

// Which texts a face button may open in the system's browser. A button's link comes from the
// instrument file, that is from whoever made the instrument, so only plain web addresses pass:
// http or https with a host, printable ASCII only, and none of the characters a shell reads
// inside double quotes (JUCE hands the address to the browser through one on Linux). Any thread.

#include <juce_core/juce_core.h>

#include <optional>

// The address to open for a button's text, or nothing when the text is not one to open.
std::optional<juce::URL> webAddressFor(const juce::String& text);
