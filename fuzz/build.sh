#!/usr/bin/env bash
# Configures (once) and builds the fuzzing build: clang 14 with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a folder of its own, so the usual build is untouched.
# Without clang's libFuzzer it says so and does nothing: the tests that need it then skip.
#   build.sh FUZZ_BUILD_DIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$1
jobs=${2:-$(nproc)}
if ! command -v clang++ > /dev/null ||
   ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - 2> /dev/null; then
  echo "fuzz: clang with libFuzzer is not installed; the fuzz programs are not built"
  exit 0
fi

# Where several people build on one machine, VORNEL_BUILD_LOCK names a lock file that keeps
# their builds from running at once.
lock=()
if [ -n "${VORNEL_BUILD_LOCK:-}" ]; then
  lock=(flock "$VORNEL_BUILD_LOCK")
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  "${lock[@]}" cmake -C fuzz/FuzzBuild.cmake -S . -B "$build" > /dev/null
fi
"${lock[@]}" cmake --build "$build" --target vornel_fuzz_programs --parallel "$jobs"
