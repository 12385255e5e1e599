#pragma once

// Decodes a JPEG file with libjpeg, turning every error it reports into a null image: JUCE's own
// JPEG reader carries on after an error and can divide by zero on a damaged file. Any thread.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

juce::Image decodeJpeg(const void* data, size_t size);
