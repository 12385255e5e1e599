#pragma once

// Writes an instrument file's embedded sound as a WAV file from which vornel-pack embeds the very
// same values again: 16-bit sounds as 16-bit PCM, float sounds as the narrowest integer PCM (16,
// 24 or 32 bits) whose conversion to float gives every value back. Any thread.

#include "VrqContents.h"

#include <string>

class MFileStream;

namespace pack
{
enum class SoundExportResult
{
    exact,
    rounded, // float values that no integer PCM gives back were rounded to 32-bit integers
    failed,
};

// Reads the sound's frames from instrumentFile (the file it was read from) and writes wavPath.
SoundExportResult exportSound(MFileStream& instrumentFile, const StoredSound& sound,
                              const std::string& wavPath);
} // namespace pack
