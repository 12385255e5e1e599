#pragma once

// Whether a layout's target text is a web link: it begins with http:// or https://, in any case.
// Such a text is kept as the button's link address instead of being read as a number (which it
// would read as 0). Whether the address may be opened is the editor's check. Any thread.

#include <juce_core/juce_core.h>

namespace face
{
inline bool hasWebScheme(const juce::String& text)
{
    return text.startsWithIgnoreCase("http://") || text.startsWithIgnoreCase("https://");
}
} // namespace face
