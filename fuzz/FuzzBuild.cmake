# Initial cache of the fuzzing build (cmake -C fuzz/FuzzBuild.cmake), which `make fuzz` configures
# in a folder of its own: clang 14, everything compiled for libFuzzer's coverage and with
# AddressSanitizer and UndefinedBehaviorSanitizer (JUCE's modules too, as the face and the
# processor run through them), the fuzz programs and what they link, nothing else.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")

set(vornel_fuzz_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS "${vornel_fuzz_flags}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${vornel_fuzz_flags}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")

set(VORNEL_FUZZ ON CACHE BOOL "")
set(VORNEL_BUILD_TESTS OFF CACHE BOOL "")
set(VORNEL_BUILD_M32 OFF CACHE BOOL "")
