#pragma once

#include <gtest/gtest.h>

// True when the test program has a display to open windows on.
bool windowTestsHaveDisplay();
// Why there is none, for the failure message.
inline constexpr const char* noDisplayMessage = "no display, and no private X server (Xvfb) could start";
