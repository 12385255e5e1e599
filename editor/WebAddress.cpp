#include "WebAddress.h"

#include "face/WebLink.h"

namespace
{
bool isHarmlessCharacter(juce::juce_wchar c)
{
    if (c <= ' ' || c > '~')
        return false;
    return c != '"' && c != '$' && c != '`' && c != '\\';
}

bool isPlainAddress(const juce::String& text)
{
    if (!face::hasWebScheme(text))
        return false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (!isHarmlessCharacter(*p))
            return false;
    return true;
}
} // namespace

std::optional<juce::URL> webAddressFor(const juce::String& text)
{
    if (!isPlainAddress(text))
        return std::nullopt;
    const juce::URL address(text);
    // What reaches the browser is JUCE's own rendering of the address: it must pass too.
    if (address.getDomain().isEmpty() || !isPlainAddress(address.toString(true)))
        return std::nullopt;
    return address;
}
