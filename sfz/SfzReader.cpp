/*
 * Reads SFZ text into a Document. readSfz runs a Parser over the top file. parseFile splits each
 * file into lines, strips comments, cuts each line at #define and #include directives, replaces
 * $NAMEs in each piece, and then reads headers and opcode=value pairs. Headers from <control> to
 * <group> fill four inherited opcode maps, and each one clears the maps below it. A <region>
 * copies all four into a new region, and the opcodes after it land in that region. An #include
 * calls parseFile again, so defines, the current level and the skip flags carry across included
 * files. The document reaches out only when the whole parse succeeds.
 */
#include "SfzReader.h"

#include "SfzConfig.h"

#include "files/MFileStream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

namespace sfz
{
namespace
{
namespace fs = std::filesystem;

// An SFZ file is text; anything near this size is something else.
constexpr int64_t maxFileBytes = int64_t{64} << 20;

// Newline is not among these because lines are already split at '\n'; '\r' is, so CRLF endings
// disappear when a piece is trimmed or split at spaces.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The cast to unsigned char keeps bytes above 127 from reaching std::isalnum as negative values,
// which the C library does not define.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// An all-space or empty text gives an empty string.
std::string trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Fails when the file cannot be opened, reports a negative size or a size above maxFileBytes, or
// returns fewer bytes than that size. On success text holds the whole file, with the three leading
// bytes checked below removed when present.
bool readText(const fs::path& path, std::string& text)
{
    MFileStream file;
    if (!file.open(path.string()))
        return false;
    const int64_t size = file.size();
    if (size < 0 || size > maxFileBytes)
        return false;
    text.resize(static_cast<size_t>(size));
    if (file.read(text.data(), text.size()) != text.size())
        return false;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return true;
}

// Opcodes that are another name, or a shorthand, for others.
const std::map<std::string, std::string> aliases = {
    {"loopmode", "loop_mode"},
    {"loopstart", "loop_start"},
    {"loopend", "loop_end"},
};

// One Parser reads one document, the top file and all its includes. Its state persists from file
// to file in the order the text is read.
class Parser
{
public:
    explicit Parser(Document& d) : document(d) {}

    // Pushes the file onto includeStack before reading, using the path as given when
    // weakly_canonical fails, so that include() can spot a file that is already open. The file is
    // popped only after a successful read.
    bool parseFile(const fs::path& file, std::string& error)
    {
        std::error_code failed;
        const fs::path canonical = fs::weakly_canonical(file, failed);
        includeStack.push_back(failed ? file : canonical);
        std::string text;
        if (!readText(file, text))
        {
            error = file.string() + ": cannot read this file";
            return false;
        }
        textBytes += static_cast<int64_t>(text.size());

        const std::string name = file.string();
        std::optional<Location> openComment;
        size_t lineStart = 0;
        for (int number = 1; lineStart <= text.size(); ++number)
        {
            // When no newline is left, find returns npos and min turns it into the text's end.
            const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
            std::string line = text.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 1;
            if (!parseLine(line, Location{name, number}, openComment, error))
                return false;
        }
        if (openComment)
        {
            error = openComment->text() + ": this /* comment has no end";
            return false;
        }
        includeStack.pop_back();
        return true;
    }

private:
    // The line without its comments; openComment tracks a /* comment across lines.
    static std::string withoutComments(const std::string& line, const Location& here,
                                       std::optional<Location>& openComment)
    {
        std::string kept;
        for (size_t i = 0; i < line.size();)
        {
            if (openComment)
            {
                const size_t close = line.find("*/", i);
                if (close == std::string::npos)
                    break;
                openComment.reset();
                kept += ' ';
                i = close + 2;
            }
            else if (line.compare(i, 2, "//") == 0)
            {
                break;
            }
            else if (line.compare(i, 2, "/*") == 0)
            {
                // Remembers where the comment began, so the unterminated-comment error in
                // parseFile can name that place.
                openComment = here;
                i += 2;
            }
            else
            {
                kept += line[i++];
            }
        }
        return kept;
    }

    bool parseLine(std::string line, const Location& here, std::optional<Location>& openComment,
                   std::string& error)
    {
        // The base64 data of a <sample> header runs over lines, up to the next header.
        if (inSampleData)
        {
            // This runs before comments are stripped. Data lines are skipped whole until one
            // contains '<', and parsing resumes from that '<', even when it sits inside a comment.
            const size_t header = line.find('<');
            if (header == std::string::npos)
                return true;
            inSampleData = false;
            line.erase(0, header);
        }
        line = withoutComments(line, here, openComment);
        // Directives stand wherever a header may, so the line is read in pieces between them; the
        // text before a directive is read with the names defined so far, the rest with its effect.
        for (size_t at = 0;;)
        {
            // The piece before a directive is parsed before the directive runs. A #define
            // therefore takes effect only for the text after it on the same line and on later
            // lines.
            const size_t directive = nextDirective(line, at);
            const std::string piece =
                line.substr(at, directive == std::string::npos ? std::string::npos : directive - at);
            if (!parsePiece(piece, here, error))
                return false;
            // When the piece opened multi-line sample data, the rest of the line is data,
            // directives included.
            if (inSampleData || directive == std::string::npos)
                return true;
            // Resumes after the directive's own text. For #define that is after its one-word value
            // and any ignored words; for #include it is after the closing quote.
            at = parseDirective(line, directive, here, error);
            if (at == std::string::npos)
                return false;
        }
    }

    // Where the next #define or #include begins at or after from: at from or after a space, so
    // that a value such as "C #2.wav" keeps its '#'. Any other directive word is taken as one
    // only where a line begins with it.
    static size_t nextDirective(const std::string& line, size_t from)
    {
        for (size_t i = from; i < line.size(); ++i)
        {
            if (line[i] != '#' || (i > from && !isSpace(line[i - 1])))
                continue;
            const std::string word = directiveWord(line, i);
            if (word == "#define" || word == "#include" || trim(line.substr(0, i)).empty())
                return i;
        }
        return std::string::npos;
    }

    // The word is the '#' plus the name characters after it, so "#define$X" yields "#define".
    static std::string directiveWord(const std::string& line, size_t at)
    {
        size_t end = at + 1;
        while (end < line.size() && isNameChar(line[end]))
            ++end;
        return line.substr(at, end - at);
    }

    // Headers and opcodes.
    bool parsePiece(const std::string& piece, const Location& here, std::string& error)
    {
        std::string text;
        // Substitution happens before tokenising, so a define's value may itself hold headers and
        // opcodes.
        if (!substitute(piece, text, 0, here, error))
            return false;
        for (size_t at = 0; at < text.size();)
        {
            if (isSpace(text[at]))
            {
                ++at;
                continue;
            }
            if (text[at] == '<')
            {
                const size_t close = text.find('>', at);
                if (close == std::string::npos)
                {
                    error = here.text() + ": the header '" + text.substr(at) + "' has no closing '>'";
                    return false;
                }
                // The name between the brackets is not trimmed, so "< region>" is an unknown
                // header.
                if (!startHeader(text.substr(at + 1, close - at - 1), here, error))
                    return false;
                at = close + 1;
                continue;
            }
            size_t nameEnd = at;
            while (nameEnd < text.size() && isNameChar(text[nameEnd]))
                ++nameEnd;
            // The name must be followed directly by '=': "key = 60" is refused, because a space
            // stands where the '=' is expected.
            if (nameEnd == at || nameEnd >= text.size() || text[nameEnd] != '=')
            {
                error = here.text() + ": expected opcode=value at '" + text.substr(at, 40) + "'";
                return false;
            }
            const size_t valueEnd = endOfValue(text, nameEnd + 1);
            const std::string name = text.substr(at, nameEnd - at);
            // In a <sample> header, data that ends before the line's end is passed over and not
            // stored as an opcode.
            if (inSampleHeader && name == "data")
            {
                // Data that reaches the end of the line goes on over the next ones.
                inSampleData = valueEnd == text.size();
                if (inSampleData)
                    return true;
            }
            else
            {
                // Values are trimmed, so the spaces endOfValue leaves before the next token are
                // dropped.
                setOpcode(name, trim(text.substr(nameEnd + 1, valueEnd - nameEnd - 1)), here);
            }
            at = valueEnd;
        }
        return true;
    }

    // A value runs to the end of the line or to the next header or opcode, so that sample paths
    // may hold spaces. A header may follow a value without a space between them.
    static size_t endOfValue(const std::string& text, size_t start)
    {
        // For "sample=My Piano C4.wav lokey=60" the value stops at the space before "lokey=",
        // giving "My Piano C4.wav".
        for (size_t i = start; i < text.size(); ++i)
        {
            // A '<' with no '>' anywhere after it stays part of the value.
            if (text[i] == '<' && text.find('>', i) != std::string::npos)
                return i;
            if (!isSpace(text[i]))
                continue;
            size_t next = i;
            while (next < text.size() && isSpace(text[next]))
                ++next;
            if (next == text.size() || text[next] == '<')
                return i;
            size_t nameEnd = next;
            while (nameEnd < text.size() && isNameChar(text[nameEnd]))
                ++nameEnd;
            if (nameEnd > next && nameEnd < text.size() && text[nameEnd] == '=')
                return i;
        }
        return text.size();
    }

    // The directive at the given place of the line. Returns where the line goes on after it, or
    // npos when it failed (error set).
    size_t parseDirective(const std::string& line, size_t at, const Location& here, std::string& error)
    {
        const std::string word = directiveWord(line, at);
        const size_t wordEnd = at + word.size();
        if (word == "#define")
        {
            const auto skipSpaces = [&](size_t from)
            {
                while (from < line.size() && isSpace(line[from]))
                    ++from;
                return from;
            };
            const size_t nameStart = skipSpaces(wordEnd);
            // nameEnd starts after the '$', so the name needs at least one name character and must
            // be followed by a space or the line's end. The stored key keeps the '$'.
            size_t nameEnd = nameStart + 1;
            while (nameEnd < line.size() && isNameChar(line[nameEnd]))
                ++nameEnd;
            if (nameStart >= line.size() || line[nameStart] != '$' || nameEnd == nameStart + 1 ||
                (nameEnd < line.size() && !isSpace(line[nameEnd])))
            {
                error = here.text() + ": #define takes a $NAME and its value";
                return std::string::npos;
            }
            // The value is one word, as other players read it, and the line goes on after it. It
            // is kept as written: the names in it are replaced where it is used.
            const size_t valueStart = skipSpaces(nameEnd);
            // Example: "#define $N 60 extra lokey=$N" stores "60" for $N, warns about "extra", and
            // resumes at " lokey=$N", which then reads 60.
            size_t valueEnd = valueStart;
            while (valueEnd < line.size() && !isSpace(line[valueEnd]))
                ++valueEnd;
            const std::string name = line.substr(nameStart, nameEnd - nameStart);
            defines[name] = line.substr(valueStart, valueEnd - valueStart);
            const size_t next = endOfValue(line, valueEnd);
            if (const std::string rest = trim(line.substr(valueEnd, next - valueEnd)); !rest.empty())
                document.warnings.push_back(here.text() + ": #define " + name + " takes the one word '" +
                                            defines[name] + "'; '" + rest + "' after it is ignored");
            return next;
        }
        if (word == "#include")
        {
            size_t open = wordEnd;
            while (open < line.size() && isSpace(line[open]))
                ++open;
            // The file name must open with a quote right after the spaces; the closing quote is
            // the next one on the line.
            const size_t close = open < line.size() ? line.find('"', open + 1) : std::string::npos;
            if (open >= line.size() || line[open] != '"' || close == std::string::npos)
            {
                error = here.text() + ": #include takes a file name in double quotes, ended by a quote";
                return std::string::npos;
            }
            std::string name;
            // $NAMEs in the file name are replaced with the defines made so far.
            if (!substitute(line.substr(open + 1, close - open - 1), name, 0, here, error) ||
                !include(name, here, error))
                return std::string::npos;
            return close + 1;
        }
        error = here.text() + ": unknown directive " + word;
        return std::string::npos;
    }

    bool include(std::string name, const Location& here, std::string& error)
    {
        // Backslashes become slashes, and the path is taken from the top file's folder, not from
        // the folder of the file that holds the #include.
        std::replace(name.begin(), name.end(), '\\', '/');
        const fs::path file = fs::path(document.folder) / name;
        std::error_code failed;
        if (!fs::is_regular_file(file, failed))
        {
            error = here.text() + ": cannot find the included file " + file.string();
            return false;
        }
        const fs::path canonical = fs::weakly_canonical(file, failed);
        // The file is recorded as included before the cycle and limit checks, so includedFiles
        // also lists files whose include then failed.
        document.includedFiles.insert(canonical.string());
        // Only a file that is still open counts as a cycle. A file included twice in turn, once
        // its first read has ended, is read again.
        if (std::find(includeStack.begin(), includeStack.end(), canonical) != includeStack.end())
        {
            error = here.text() + ": including " + name + " here makes a cycle: it is being read already";
            return false;
        }
        // includeStack holds the top file too, so this counts the top file as one level of
        // nesting.
        if (static_cast<int>(includeStack.size()) >= maxIncludeDepth)
        {
            error =
                here.text() + ": #include files nest more than " + std::to_string(maxIncludeDepth) + " deep";
            return false;
        }
        // Files that include others more than once could otherwise make the text grow without
        // end: each level doubles it.
        const auto size = static_cast<int64_t>(fs::file_size(file, failed));
        // fileReads counts every read, including repeated reads of one file, and textBytes adds up
        // every read. The size is checked before the file is read.
        if (failed || ++fileReads > maxSfzFileReads || textBytes + size > maxSfzTextBytes)
        {
            error = here.text() + ": with its #include files the SFZ text passes " +
                    std::to_string(maxSfzFileReads) + " files or " + std::to_string(maxSfzTextBytes >> 20) +
                    " MiB";
            return false;
        }
        return parseFile(file, error);
    }

    // Appends the text to out with every $NAME defined so far replaced by its value, at each $ the
    // longest defined name that begins there. The names in a value are replaced in turn, as they
    // are defined now; a value that names itself, or values that multiply, fail.
    bool substitute(const std::string& text, std::string& out, int depth, const Location& here,
                    std::string& error) const
    {
        for (size_t i = 0; i < text.size();)
        {
            // Outside a '$', nameEnd is i + 1 and the search below does not run, so the character
            // is copied. A '$' with no name characters after it is copied as is.
            size_t nameEnd = i + 1;
            while (text[i] == '$' && nameEnd < text.size() && isNameChar(text[nameEnd]))
                ++nameEnd;
            bool replaced = false;
            // Tries the longest candidate first. With $A and $AB defined, "$ABC" tries "$ABC",
            // then finds "$AB", and copies "C" after it.
            for (size_t end = nameEnd; end > i + 1 && !replaced; --end)
                if (const auto found = defines.find(text.substr(i, end - i)); found != defines.end())
                {
                    if (depth >= maxDefineDepth)
                    {
                        error = here.text() + ": the values of $NAME nest more than " +
                                std::to_string(maxDefineDepth) + " deep; does " + found->first +
                                " name itself?";
                        return false;
                    }
                    // The value is expanded with the defines as they are now, one level deeper,
                    // into the same out.
                    if (!substitute(found->second, out, depth + 1, here, error))
                        return false;
                    i = end;
                    replaced = true;
                }
            if (!replaced)
                out += text[i++];
            // out holds everything appended so far on this line, not just this value, so the limit
            // applies to the whole substituted piece.
            if (out.size() > maxSubstitutedLineBytes)
            {
                error = here.text() + ": with the values of its $NAMEs the line passes " +
                        std::to_string(maxSubstitutedLineBytes >> 20) + " MiB";
                return false;
            }
        }
        return true;
    }

    bool startHeader(const std::string& name, const Location& here, std::string& error)
    {
        // Every header counts, skipped ones too, in reading order across included files, so each
        // header in the text gets its own number.
        ++headerNumber;
        if (name == "control")
        {
            level = Level::control;
            inherited[0].clear();
        }
        else if (name == "global")
        {
            // <global> clears global, master and group but keeps <control>; each header clears
            // only its own level and those below it.
            level = Level::global;
            for (int i = 1; i < 4; ++i)
                inherited[i].clear();
        }
        else if (name == "master")
        {
            level = Level::master;
            inherited[2].clear();
            inherited[3].clear();
        }
        else if (name == "group")
        {
            level = Level::group;
            inherited[3].clear();
        }
        else if (name == "region")
        {
            level = Level::region;
            // The limit is checked before the region is added.
            if (document.regions.size() >= maxSfzRegions)
            {
                error = here.text() + ": more than " + std::to_string(maxSfzRegions) + " regions";
                return false;
            }
            Region region;
            // Copies control, global, master and group in that order, so a nearer level overwrites
            // a farther one on the same key.
            for (const auto& opcodes : inherited)
                for (const auto& [key, opcode] : opcodes)
                    region.opcodes[key] = opcode;
            region.where = here;
            region.header = headerNumber;
            document.regions.push_back(std::move(region));
        }
        else if (name == "curve" || name == "effect" || name == "midi" || name == "sample")
        {
            // With level cleared and skipping set, every opcode up to the next known header is
            // dropped without a warning.
            level.reset();
            inSampleHeader = name == "sample";
            SkippedHeader& skipped = document.skippedHeaders[name];
            // Counts every occurrence of the header and keeps the location of the first.
            if (skipped.count++ == 0)
                skipped.first = here;
            skipping = true;
            return true;
        }
        else
        {
            error = here.text() + ": unknown header <" + name + ">";
            return false;
        }
        skipping = false;
        inSampleHeader = false;
        return true;
    }

    void setOpcode(const std::string& name, const std::string& value, const Location& here)
    {
        if (skipping)
            return;
        // level is empty only before the first header, since a skipped header sets skipping, which
        // returns above.
        if (!level)
        {
            document.warnings.push_back(here.text() + ": " + name + "=" + value +
                                        " stands before any header and is ignored");
            return;
        }
        // Region-level opcodes go to the newest region; the other levels index inherited by their
        // enum value (control 0 to group 3).
        auto& opcodes = *level == Level::region ? document.regions.back().opcodes
                                                : inherited[static_cast<size_t>(*level)];
        const Opcode opcode{value, here, *level, headerNumber};
        // key=60 sets lokey, hikey and pitch_keycenter to 60 together.
        if (name == "key")
        {
            for (const char* set : {"lokey", "hikey", "pitch_keycenter"})
                opcodes[set] = opcode;
            return;
        }
        const auto alias = aliases.find(name);
        // A later opcode with the same name, or an alias of it, overwrites the earlier one.
        opcodes[alias != aliases.end() ? alias->second : name] = opcode;
    }

    Document& document;
    // Keys include the leading '$'; values are kept unexpanded.
    std::map<std::string, std::string> defines;
    // The files being read right now, the innermost at the back.
    std::vector<fs::path> includeStack;
    // Empty before the first header and after a skipped header.
    std::optional<Level> level;
    bool skipping = false;
    bool inSampleHeader = false;
    bool inSampleData = false; // within the data of a <sample> header, over lines
    int headerNumber = 0;
    int fileReads = 1;     // the top file and every included one, each time it is read
    int64_t textBytes = 0; // of every file read, each time it is read
    // What <control>, <global>, <master> and <group> set, in that order.
    std::map<std::string, Opcode> inherited[4];
};
} // namespace

std::string Location::text() const
{
    return file + ":" + std::to_string(line);
}

// The pointer refers into opcodes and stays valid while that map is not changed.
const Opcode* Region::find(const std::string& name) const
{
    const auto found = opcodes.find(name);
    return found == opcodes.end() ? nullptr : &found->second;
}

// The parse fills a local Document, so out is left as it was when parsing fails.
bool readSfz(const std::string& path, Document& out, std::string& error)
{
    Document document;
    std::error_code failed;
    document.folder = fs::absolute(path, failed).parent_path().string();
    if (!Parser(document).parseFile(path, error))
        return false;
    out = std::move(document);
    return true;
}

// A plain integer, with the whole text consumed, is taken as it stands, even a negative one.
// Otherwise the text is read as a note name: a letter (either case), an optional '#' or lowercase
// 'b', then an octave from -1 to 9.
bool parseKey(const std::string& text, int& key)
{
    const char* end = text.data() + text.size();
    if (const auto [stop, failure] = std::from_chars(text.data(), end, key);
        failure == std::errc() && stop == end)
        return true;
    if (text.size() < 2)
        return false;
    static constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g')
        return false;
    int note = semitones[letter - 'a'];
    size_t at = 1;
    if (text[at] == '#')
        ++note, ++at;
    else if (text[at] == 'b' && at + 1 < text.size())
        --note, ++at;
    int octave = 0;
    const auto [stop, failure] = std::from_chars(text.data() + at, end, octave);
    if (failure != std::errc() || stop != end || octave < -1 || octave > 9)
        return false;
    // key = (octave + 1) * 12 + note: c4 is 5 * 12 + 0 = 60, and a-1 is 0 * 12 + 9 = 9. g#9 gives
    // 128 and cb-1 gives -1, so callers check the range.
    key = (octave + 1) * 12 + note;
    return true;
}
} // namespace sfz
