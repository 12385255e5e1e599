#pragma once

// Writes description text (README.md gives the format) line by line: instrument settings, group
// and sample sections, and records as the settings that turn their defaults into them. What a
// line cannot carry (a line break, spaces at either end) is left out and noted. Any thread.

#include "RecordFields.h"

#include <span>
#include <string>
#include <vector>

namespace pack
{
class DescriptionText
{
public:
    explicit DescriptionText(std::vector<std::string>& notesOut) : notes(notesOut) {}

    void comment(const std::string& line);
    void blankLine();
    void setting(const std::string& key, const std::string& value);
    void groupSection(const std::string& name);
    void sampleSection(const std::string& file);

    // The settings that make a record of defaults (or, when defaults is null, of zeros) into
    // record, field by field in the fields' order, each written as it reads back; then its
    // reserved tail when that is not all zero.
    template <typename Record>
    void settings(std::span<const RecordField> fields, const Record& record, const Record* defaults)
    {
        Record current{};
        if (defaults != nullptr)
            current = *defaults;
        for (const RecordField& field : fields)
            if (!sameField(field, &current, &record))
            {
                const std::string value = fieldText(field, &record);
                setting(field.name, value);
                setField(field, value, &current);
            }
        if (const std::string reserved = reservedText(record.reserved); !reserved.empty())
            setting("reserved", reserved);
    }

    const std::string& str() const { return text; }

private:
    // The text as a line can carry it: line breaks become spaces, spaces at either end go.
    std::string lineSafe(const std::string& what, const std::string& value);

    std::string text;
    std::vector<std::string>& notes;
};
} // namespace pack
