#include "XmlShape.h"

#include <algorithm>
#include <cstring>

namespace
{
using Cursor = juce::String::CharPointerType;

bool startsWith(Cursor c, const char* prefix)
{
    return juce::CharacterFunctions::compareUpTo(c, juce::CharPointer_ASCII(prefix),
                                                 static_cast<int>(std::strlen(prefix))) == 0;
}

// Moves c past the next occurrence of terminator, or to the end of the text.
void skipPast(Cursor& c, const char* terminator)
{
    const auto found = juce::CharacterFunctions::find(c, juce::CharPointer_ASCII(terminator));
    if (found.isEmpty())
    {
        c = c.findTerminatingNull();
        return;
    }
    c = found + static_cast<int>(std::strlen(terminator));
}

// Moves c past the end of a tag that starts at c (just after its '<'), skipping quoted values and
// counting its attributes. Returns true when the tag closes itself with "/>".
bool skipTag(Cursor& c, int64_t& attributes)
{
    juce::juce_wchar previous = 0;
    while (!c.isEmpty())
    {
        const juce::juce_wchar ch = c.getAndAdvance();
        if (ch == '"' || ch == '\'')
        {
            while (!c.isEmpty() && c.getAndAdvance() != ch)
            {
            }
            previous = ch;
            continue;
        }
        if (ch == '=')
            ++attributes;
        if (ch == '>')
            return previous == '/';
        previous = ch;
    }
    return false;
}
} // namespace

XmlShape scanXmlShape(const juce::String& text)
{
    XmlShape shape;
    int depth = 0;
    Cursor c = text.getCharPointer();
    while (!c.isEmpty())
    {
        if (*c != '<')
        {
            ++c;
            continue;
        }
        if (startsWith(c, "<!--"))
            skipPast(c, "-->");
        else if (startsWith(c, "<![CDATA["))
            skipPast(c, "]]>");
        else if (startsWith(c, "<?"))
            skipPast(c, "?>");
        else if (startsWith(c, "<!"))
            skipPast(c, ">");
        else if (startsWith(c, "</"))
        {
            skipPast(c, ">");
            depth = std::max(0, depth - 1);
        }
        else
        {
            ++c;
            ++shape.elements;
            shape.depth = std::max(shape.depth, depth + 1);
            if (!skipTag(c, shape.attributes))
                ++depth;
        }
    }
    return shape;
}
