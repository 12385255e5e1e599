#pragma once

// Decodes the first image of a GIF file, as JUCE's reader would (its own size, palette,
// transparency and interlacing), but with every code and index checked: JUCE's reader writes past
// its tables on a damaged file. Any thread.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

juce::Image decodeGif(const void* data, size_t size);
