#include "ProcessingInstructionFilter.h"

namespace
{
bool startsAt(const std::string& text, size_t at, const char* prefix)
{
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Where the markup that begins at start ends: past its terminator, or at the end of the text.
size_t pastTerminator(const std::string& text, size_t start, const char* terminator)
{
    const size_t found = text.find(terminator, start);
    return found == std::string::npos ? text.size() : found + std::char_traits<char>::length(terminator);
}
} // namespace

std::string withoutProcessingInstructions(std::string text)
{
    bool inTag = false;
    char quote = 0; // the quote of the attribute value being read, inside a tag
    for (size_t i = 0; i < text.size();)
    {
        if (quote != 0)
        {
            if (text[i] == quote)
                quote = 0;
            ++i;
        }
        else if (startsAt(text, i, "<?"))
        {
            const size_t end = text.find("?>", i + 2);
            if (end == std::string::npos)
                break;
            text.replace(i, end + 2 - i, end + 2 - i, ' ');
            i = end + 2;
        }
        else if (inTag)
        {
            if (text[i] == '"' || text[i] == '\'')
                quote = text[i];
            else if (text[i] == '>')
                inTag = false;
            ++i;
        }
        else if (startsAt(text, i, "<!--"))
        {
            i = pastTerminator(text, i + 4, "-->");
        }
        else if (startsAt(text, i, "<![CDATA["))
        {
            i = pastTerminator(text, i + 9, "]]>");
        }
        else
        {
            inTag = text[i] == '<';
            ++i;
        }
    }
    return text;
}
