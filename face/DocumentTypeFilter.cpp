/*
 * Blanks each declaration in place, keeping offsets; an unclosed one is blanked to the end of the
 * text.
 */
#include "DocumentTypeFilter.h"

std::string withoutDocumentType(std::string text)
{
    static constexpr char keyword[] = "<!DOCTYPE";
    for (size_t start = text.find(keyword); start != std::string::npos; start = text.find(keyword, start))
    {
        size_t end = start + sizeof(keyword) - 1;
        for (int open = 1; open > 0 && end < text.size(); ++end)
        {
            if (text[end] == '<')
                ++open;
            else if (text[end] == '>')
                --open;
        }
        text.replace(start, end - start, end - start, ' ');
    }
    return text;
}
