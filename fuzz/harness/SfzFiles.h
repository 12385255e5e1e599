#pragma once

// The files of one SFZ fuzz input, written into a folder of their own. The input is text: what
// stands before the first line "//@ NAME" is the top file, main.sfz, and each such line begins a
// file NAME (letters, digits, '_', '-' and '.'; no folders) that the others may #include or name
// as a sample. Being an SFZ comment, the line leaves the top file a plain SFZ text. The folder
// also holds the scratch folder's WAV files as "a.wav", "b.wav" and "c.wav", unless the input
// names a file so.
//
// Every file the reader and the import open must lie in that folder, so inputs whose paths could
// lead out of it are not written (see pathsStayInFolder). One thread.

#include <string>
#include <string_view>

class SfzFiles
{
public:
    // A folder inside the scratch folder that holds nothing else; it is emptied and refilled for
    // each input.
    SfzFiles();

    // Writes the input's files; false when the input is not run (a name that is no plain file
    // name, a path that could leave the folder, or a file that cannot be written).
    bool write(std::string_view input);

    // The top file.
    std::string topPath() const;

    // Whether no opcode value, define or include in the text can hold a path separator other
    // than one right after a '*': no backslash (the reader takes it for '/'), and every '/' is
    // part of a comment's "//", "/*" or "*/", or stands right after a '*' that stays in the
    // text. A path from such a text is then a name in the folder, or passes a folder whose name
    // ends with '*', which no folder has. Whatever the comments do, a '/' left in the text has a
    // '*' before it: a '/' alone needs a '*' beside it, and two after a '*' (which may close a
    // comment, leaving the second alone) need a '*' after them.
    static bool pathsStayInFolder(std::string_view text);

private:
    std::string folder;
};
