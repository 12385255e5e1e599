#pragma once

// Fixed sizes, limits and texts of the instrument-file layer, in one place.

#include "engine/VRQDelegate.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Records and sample data are read and written verbatim as little-endian bytes.
static_assert(std::endian::native == std::endian::little, "the file layer assumes a little-endian machine");

namespace files
{
// The separator of the paths the file layer builds and takes apart on this platform.
inline constexpr char pathSeparator = '/';

// Instrument file.
inline constexpr char instrumentMagic[4] = {'V', 'R', 'Q', ' '};
inline constexpr int32_t maxFormatVersion = 240;
inline constexpr size_t stringLimit = 1024;
inline constexpr size_t layoutXmlLimit = 52428800; // 50 MiB

// Missing samples: prompts whose answer does not open, per load, before the rest go silently.
inline constexpr int maxFailedPrompts = 3;
inline constexpr size_t missingSampleAnswerBytes = missingSamplePathBufferSize;

// Embedded sound entries.
inline constexpr int64_t embeddedHeaderSize = 24;

// WAV reading: raw bytes pass through a staging buffer of this size before conversion.
inline constexpr size_t stagingBufferBytes = 264600;

// What a sample created from a sound starts with, before the stored record replaces it.
inline constexpr float defaultSampleRelease = 100.0f;
} // namespace files
