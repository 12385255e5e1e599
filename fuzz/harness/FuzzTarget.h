#pragma once

// The one function every fuzz target defines: it runs one input, whole, and returns 0. libFuzzer
// calls it in the fuzzing build, the replay driver in the usual one.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
