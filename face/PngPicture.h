#pragma once

// Decodes a PNG file with libpng, turning every error libpng reports into a null image: JUCE's own
// PNG reader does not survive a damaged file. Any thread.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

juce::Image decodePng(const void* data, size_t size);
