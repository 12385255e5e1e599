#pragma once

// Reads a control's group mask: a decimal number of any length whose bit i selects group i of
// the instrument. Digits are taken in order and every other character is skipped. Only the bits
// of groups that exist matter, so the number is kept modulo 2 to the power of the group count,
// which keeps reading linear in the text's length however long a layout makes it. Any thread.

#include <juce_core/juce_core.h>

// The bits 0 to groupCount - 1 of the number the mask text writes.
juce::BigInteger groupMaskBits(const juce::String& mask, int groupCount);
