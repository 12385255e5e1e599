#pragma once

// Decodes the base-64 text of a layout's image elements: a decimal byte count, a full stop, then
// 6-bit groups least significant bit first in the alphabet ".A-Za-z0-9+". Characters outside
// '+'..'z' are skipped, others of that range that are not in the alphabet count as 0, and bits
// beyond the count are dropped. Any thread.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// The decoded bytes, or nothing when the text has no full stop, its count is negative, or the
// count exceeds maxBytes.
std::optional<juce::MemoryBlock> decodeLayoutBase64(const juce::String& text, int64_t maxBytes);
