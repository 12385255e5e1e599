#pragma once

#include <gtest/gtest.h>

// True when the test program has a display to open windows on.
bool windowTestsHaveDisplay();
