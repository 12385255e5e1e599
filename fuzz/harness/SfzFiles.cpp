/*
 * Turns one SFZ fuzz input into files in a folder of their own. splitFiles cuts the text at its
 * marker lines into names and texts. write checks every name and every text before it touches the
 * folder, then empties the folder, writes each file through the scratch folder and links in the
 * WAVs the input does not replace. topPath names main.sfz there, which exists only after a write
 * that succeeded.
 */
#include "SfzFiles.h"

#include "ScratchFolder.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

constexpr std::string_view folderName = "sfz";
constexpr std::string_view topName = "main.sfz";
constexpr std::string_view fileMark = "//@ ";
constexpr size_t maxFiles = 16;
constexpr size_t maxNameLength = 64;

bool plainFileName(std::string_view name)
{
    // '.' and '..' would pass the character check below, so they are refused here; since '/' is
    // never allowed, a name never holds a folder.
    if (name.empty() || name.size() > maxNameLength || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// The input's files by name; false when a name is no plain file name or there are too many.
bool splitFiles(std::string_view input, std::map<std::string, std::string_view>& files)
{
    std::string name(topName);
    size_t start = 0;
    // The <= means a last line with no newline is still checked for a mark; lineEnd + 1 then
    // passes the end and stops the loop.
    for (size_t lineStart = 0; lineStart <= input.size();)
    {
        size_t lineEnd = input.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = input.size();
        if (input.substr(lineStart, fileMark.size()) == fileMark)
        {
            // A repeated name replaces the earlier text. For "A\n//@ x.sfz\nB", main.sfz gets
            // "A\n" and x.sfz gets "B".
            files[name] = input.substr(start, lineStart - start);
            name = input.substr(lineStart + fileMark.size(), lineEnd - lineStart - fileMark.size());
            // The check runs before the new file is stored, so at most 16 files are kept, main.sfz
            // included; a 16th mark fails the split.
            if (!plainFileName(name) || files.size() >= maxFiles)
                return false;
            // Capped at the size so that the final substr cannot start past the end and throw when
            // the mark is the last line.
            start = std::min(lineEnd + 1, input.size());
        }
        lineStart = lineEnd + 1;
    }
    files[name] = input.substr(start);
    return true;
}
} // namespace

SfzFiles::SfzFiles() : folder(ScratchFolder::get().path(std::string(folderName))) {}

bool SfzFiles::pathsStayInFolder(std::string_view text)
{
    if (text.find('\\') != std::string_view::npos)
        return false;
    // Reads '\0' past the end, so a run of slashes at the end of the text has no star after it.
    const auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '/')
            continue;
        size_t end = i;
        while (end < text.size() && text[end] == '/')
            ++end;
        const size_t run = end - i;
        const bool starBefore = i > 0 && text[i - 1] == '*';
        const bool starAfter = at(end) == '*';
        if (run == 1 && !starBefore && !starAfter)
            return false;
        if (run == 2 && starBefore && !starAfter)
            return false;
        // Jumps past the rest of the run, which has already been judged as a whole.
        i = end - 1;
    }
    return true;
}

bool SfzFiles::write(std::string_view input)
{
    std::map<std::string, std::string_view> files;
    if (!splitFiles(input, files))
        return false;
    for (const auto& [name, text] : files)
        if (!pathsStayInFolder(text))
            return false;

    std::error_code failed;
    // Emptied so that no file from the previous input is left beside this input's files.
    fs::remove_all(folder, failed);
    fs::create_directories(folder, failed);
    if (failed)
        return false;
    const ScratchFolder& scratch = ScratchFolder::get();
    for (const auto& [name, text] : files)
        if (!scratch.write(std::string(folderName) + "/" + name,
                           {reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
            return false;
    // Linked after the input's files are written, so that an input's own "a.wav" never writes
    // into the scratch folder's.
    const std::pair<const char*, const char*> sounds[] = {
        {"a.wav", "a.wav"}, {"b.wav", "b.wav"}, {"sub/c.wav", "c.wav"}};
    // A link that cannot be made does not fail the write. The name checked is "c.wav", not its
    // source "sub/c.wav".
    for (const auto& [source, name] : sounds)
        if (files.count(name) == 0)
            fs::create_hard_link(scratch.path(source), fs::path(folder) / name, failed);
    return true;
}

std::string SfzFiles::topPath() const
{
    return (fs::path(folder) / topName).string();
}
