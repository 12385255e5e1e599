#pragma once

// Reads an SFZ instrument: the text of the file and the files it includes, with its comments,
// #define and #include directives (wherever a header may stand), headers and opcodes, into regions that each
// carry every opcode in effect for them (from <control>, <global>, <master>, <group> and the region itself,
// the nearer header winning), each with the file and line that set it. What the opcodes mean is the
// importer's business. Any thread.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace sfz
{
struct Location
{
    std::string file;
    int line = 0;

    // "file:line", as messages name a place.
    std::string text() const;
};

enum class Level
{
    control,
    global,
    master,
    group,
    region,
};

struct Opcode
{
    std::string value;
    Location where;
    Level level = Level::region;
    int header = 0; // which header set it: each header in the text has its own number
};

struct Region
{
    std::map<std::string, Opcode> opcodes;
    Location where; // of its <region> header
    int header = 0;

    const Opcode* find(const std::string& name) const;
};

// Headers that have no counterpart here, by name: how often they occur and where first.
struct SkippedHeader
{
    int count = 0;
    Location first;
};

struct Document
{
    std::string folder; // the top file's folder, which sample and include paths start from
    std::vector<Region> regions;
    std::map<std::string, SkippedHeader> skippedHeaders;
    // What was read past, as "file:line: what": opcodes before the first header.
    std::vector<std::string> warnings;
    // Every file read through #include, with dots and symbolic links resolved.
    std::set<std::string> includedFiles;
};

// Reads the SFZ file at path. On failure returns false with "file:line: what" in error: an unknown
// header or directive, text that is no opcode, an unterminated header, comment or #include, an
// included file that is missing or includes itself, $NAME values that nest without end.
bool readSfz(const std::string& path, Document& out, std::string& error);

// A key: a MIDI note number, or a note name such as c4 (60), c#4 or db4 (61), a-1 (9).
bool parseKey(const std::string& text, int& key);
} // namespace sfz
