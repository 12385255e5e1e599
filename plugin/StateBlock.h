#pragma once

// The plug-in's saved state: the instrument file's name, then the instrument's settings and every
// group's settings. No header, no version; little-endian.
//
//   name (UTF-8) and one zero byte | InstrumentRecord (592) | group count G (int32) |
//   current group index (int32, -1 for none) | G x GroupRecord (580) | trailer
//
// Offsets in the part after the name (the remainder) are fixed: the record at 0, G at 592, the
// current group at 596, group i at 600 + 580 x i. The trailer, after the last group, tells the
// instrument's place inside the library, where two subfolders may hold files of the same name:
//
//   tag "RELP" | version (int32, 1) | length n (int32) | the path inside the library (n bytes of
//   UTF-8, "/" between folders)
//
// Readers that stop after the groups ignore it; a block without it names its instrument by file
// name alone. Free functions; the caller owns the threads.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

class MInstrument;

namespace stateblock
{
// Appends the state of instrument, loaded from a file named fileName (cut to whole characters that
// leave room for the zero byte in 1024 bytes) found at libraryPath inside the library; no trailer
// when libraryPath is empty (the file lies elsewhere).
void append(juce::MemoryBlock& out, const juce::String& fileName, const MInstrument& instrument,
            const juce::String& libraryPath = {});

// Appends only the name and its zero byte.
void appendNameOnly(juce::MemoryBlock& out, const juce::String& fileName);

// The name is read within the block only: up to its first zero byte, or the whole block when it has
// none (the remainder is then empty).
struct Parts
{
    juce::String name;
    const uint8_t* remainder = nullptr;
    size_t remainderSize = 0;
};
Parts split(const void* data, size_t size);

// The path inside the library that the remainder's trailer tells, when it has one that this
// version reads.
std::optional<juce::String> libraryPathIn(const uint8_t* remainder, size_t size);

// Whether a stored name is a file name: not empty, no path separator, not "." or "..".
bool isFileName(const juce::String& name);

enum class Restored
{
    nothing,
    instrumentOnly,
    instrumentAndGroups,
};

// Lays a saved remainder over the instrument: its player settings (record bytes 32 to 87), and the
// group records with the current group when the saved group count equals the instrument's. A
// remainder too short for what it declares, or settings that an instrument file could not hold,
// restore nothing.
Restored apply(MInstrument& instrument, const uint8_t* remainder, size_t size);
} // namespace stateblock
