/*
 * Parses the line-based description into an InstrumentDescription. Each line is trimmed; blank
 * lines and '#' lines are skipped. A bracketed header opens a group or a sample, and each "key =
 * value" line goes to the section most recently opened. Settings that come before any header set
 * the instrument's texts, files and record fields, while settings inside a group or sample are
 * looked up by name among that record's fields through setRecordSetting. The result is built in a
 * local and moved into out only after every line has parsed, so a failure sets error and leaves
 * out as it was.
 */
#include "Description.h"

#include "PackConfig.h"
#include "RecordFields.h"

#include "files/MFileStream.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <span>
#include <system_error>

namespace pack
{
namespace
{
// Strips spaces, tabs and carriage returns, so CRLF line endings leave no '\r' on a value; a line
// of only blanks becomes empty. For example, "  a b\r" gives "a b".
std::string trim(const std::string& text)
{
    const char* space = " \t\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Succeeds only when from_chars accepts the whole text: "3" parses, while "3x", " 3", "" and an
// out-of-range number all fail.
template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end;
}

// Sizes out from the reported file size and fails on a negative size, on an open that fails, or on
// a short read.
bool readBytes(const std::string& path, std::string& out)
{
    MFileStream file;
    if (!file.open(path))
        return false;
    const int64_t size = file.size();
    if (size < 0)
        return false;
    out.resize(static_cast<size_t>(size));
    return file.read(out.data(), out.size()) == out.size();
}

// Absolute names, and any name when there is no base folder, are returned as given; otherwise
// "kick.wav" with base "kits" becomes "kits/kick.wav".
std::string inFolder(const std::string& baseFolder, const std::string& name)
{
    const std::filesystem::path path(name);
    if (path.is_absolute() || baseFolder.empty())
        return name;
    return (std::filesystem::path(baseFolder) / path).string();
}

// Sets one setting of a record by its field name, or its reserved tail; the problem, or empty.
template <typename Record>
std::string setRecordSetting(std::span<const RecordField> fields, const char* section, const std::string& key,
                             const std::string& value, Record& record)
{
    // The reserved tail is matched by name before the field lookup, and its error quotes the
    // tail's capacity in bytes, taken from sizeof.
    if (key == "reserved")
        return setReserved(value, record.reserved)
                   ? std::string()
                   : "reserved is up to " + std::to_string(sizeof record.reserved) + " bytes in hexadecimal";
    // An unknown key names the section kind in its message, and a value that setField rejects is
    // quoted back; an empty string means the setting was applied.
    const RecordField* field = findField(fields, key);
    if (field == nullptr)
        return "unknown " + std::string(section) + " setting '" + key + "'";
    if (!setField(*field, value, &record))
        return "'" + value + "' is not a valid value for " + key;
    return {};
}
} // namespace

bool parseDescription(const std::string& text, const std::string& baseFolder, InstrumentDescription& out,
                      std::string& error)
{
    InstrumentDescription parsed;
    // These point at the sections that the next settings belong to. Each one is reassigned right
    // after its vector grows, so no pointer is used across a push_back that may move the elements.
    GroupEntry* group = nullptr;
    SampleEntry* sample = nullptr;

    size_t lineStart = 0;
    // Lines are numbered from 1 for messages. lineEnd is clamped to the text's size, so a last
    // line without '\n' is still read, and a trailing '\n' ends the loop without adding an empty
    // line.
    for (int number = 1; lineStart < text.size(); ++number)
    {
        const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::string line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        const auto fail = [&](const std::string& message)
        {
            error = "line " + std::to_string(number) + ": " + message;
            return false;
        };
        line = trim(line);
        // Only a '#' at the start of the trimmed line makes a comment; a '#' later on a line stays
        // part of the value.
        if (line.empty() || line[0] == '#')
            continue;

        if (line.front() == '[')
        {
            if (line.back() != ']')
                return fail("a section header ends with ']'");
            // The header splits at its first space or tab: "[group  Drums ]" gives kind "group"
            // and argument "Drums".
            const std::string header = trim(line.substr(1, line.size() - 2));
            const size_t space = header.find_first_of(" \t");
            const std::string kind = header.substr(0, space);
            const std::string argument =
                space == std::string::npos ? std::string() : trim(header.substr(space));
            if (kind == "group")
            {
                // A group name may be empty, because only a sample requires its argument. Clearing
                // sample sends the following settings to this group.
                parsed.groups.push_back({argument, defaultGroupRecord(), {}});
                group = &parsed.groups.back();
                sample = nullptr;
            }
            else if (kind == "sample")
            {
                if (group == nullptr)
                    return fail("a sample belongs to a group: put a [group NAME] line before it");
                if (argument.empty())
                    return fail("a sample needs its WAV file: [sample FILE]");
                SampleEntry entry;
                entry.wavPath = inFolder(baseFolder, argument);
                // A sample record is filled from its sound rather than from defaults, so a WAV
                // file that cannot be read fails at the header line itself.
                if (!sampleRecordForSound(entry.wavPath, entry.record))
                    return fail("cannot read the WAV file " + entry.wavPath);
                group->samples.push_back(entry);
                sample = &group->samples.back();
            }
            else
            {
                return fail("unknown section '" + kind + "'; sections are [group NAME] and [sample FILE]");
            }
            continue;
        }

        // The line splits at the first '=', so a value may contain '=': "name = a=b" gives key
        // "name" and value "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            return fail("expected 'key = value'");
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));

        // Nothing closes a section. Once any header has appeared, instrument settings can no
        // longer be given, and after a sample, group settings need a new [group] header.
        if (sample != nullptr)
        {
            // storedPath is the only sample key kept outside the record; it fixes the path stored
            // for the sample.
            if (key == "storedPath")
                sample->storedPath = value;
            else if (const std::string problem =
                         setRecordSetting(sampleFields(), "sample", key, value, sample->record);
                     !problem.empty())
                return fail(problem);
        }
        else if (group != nullptr)
        {
            if (const std::string problem =
                    setRecordSetting(groupFields(), "group", key, value, group->record);
                !problem.empty())
                return fail(problem);
        }
        else if (key == "name")
            parsed.name = value;
        else if (key == "vendor")
            parsed.vendor = value;
        else if (key == "extraText")
            parsed.extraText = value;
        else if (key == "list")
            parsed.list.push_back(value);
        else if (key == "audio")
        {
            // Only these two exact, case-sensitive words are accepted.
            if (value != "beside" && value != "embedded")
                return fail("audio is 'beside' or 'embedded'");
            parsed.audioEmbedded = value == "embedded";
        }
        else if (key == "formatVersion")
        {
            if (!parseNumber(value, parsed.formatVersion))
                return fail("'" + value + "' is not a valid value for formatVersion");
        }
        else if (key == "faceImage")
        {
            std::string bytes;
            if (!readBytes(inFolder(baseFolder, value), bytes))
                return fail("cannot read the face image " + value);
            parsed.faceImage.assign(bytes.begin(), bytes.end());
        }
        else if (key == "layout")
        {
            if (!readBytes(inFolder(baseFolder, value), parsed.layoutXml))
                return fail("cannot read the layout " + value);
        }
        else if (const std::string problem =
                     setRecordSetting(instrumentFields(), "instrument", key, value, parsed.record);
                 !problem.empty())
            return fail(problem);
    }

    out = std::move(parsed);
    return true;
}

// The error_code overload means an is_directory query that fails counts as "not a folder"; the
// path is then read as a file, and any failure is reported as an unreadable file.
bool readDescriptionFile(const std::string& path, InstrumentDescription& out, std::string& error)
{
    std::error_code failed;
    const std::string file = std::filesystem::is_directory(path, failed)
                                 ? (std::filesystem::path(path) / descriptionFileName).string()
                                 : path;
    std::string text;
    if (!readBytes(file, text))
    {
        error = "cannot read " + file;
        return false;
    }
    // For a bare file name the parent path is empty, so inFolder leaves the names inside as given,
    // relative to the working directory.
    return parseDescription(text, std::filesystem::path(file).parent_path().string(), out, error);
}
} // namespace pack
