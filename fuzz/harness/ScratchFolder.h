#pragma once

// The folder a fuzz target writes its inputs to: made once per process under the system's
// temporary folder, with a few small files that instrument files and descriptions may name
// ("a.wav": mono 16-bit; "b.wav": stereo 24-bit with a root key and a loop; "sub/c.wav": mono
// 8-bit; "face.gif": a picture of one pixel; "layout.xml": a layout with a label and a knob), and
// removed with everything in it when the process ends. One thread.

#include "support/TempFolder.h"

#include <cstdint>
#include <span>
#include <string>

class ScratchFolder
{
public:
    static ScratchFolder& get();

    const std::string& path() const { return folder.path(); }
    std::string path(const std::string& name) const { return folder.path(name); }

    // Replaces the file name in the folder with bytes; false when it cannot be written whole.
    bool write(const std::string& name, std::span<const uint8_t> bytes) const;

private:
    ScratchFolder();

    TempFolder folder;
};
