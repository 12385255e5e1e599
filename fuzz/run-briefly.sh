#!/usr/bin/env bash
# Runs one libFuzzer program of the fuzzing build for a few seconds from the target's corpus, so
# that every target keeps building and its corpus keeps loading. New inputs go to a folder that is
# thrown away; a crash fails the test and leaves its input in the fuzzing build's crashes folder.
# Exits 77 (skipped) when the fuzzing build has not been made.
#   run-briefly.sh FUZZ_BUILD_DIR TARGET SECONDS FUZZ_SOURCE_DIR
set -euo pipefail

build=$1 target=$2 seconds=$3 source=$4
program=$build/fuzz/vornel-fuzz-$target
if [ ! -x "$program" ]; then
  echo "no fuzzing build at $build (make fuzz makes it)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
crashes=$build/crashes/$target
mkdir -p "$crashes"

options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
         -artifact_prefix="$crashes/")
if [ -f "$source/dict/$target.dict" ]; then
  options+=(-dict="$source/dict/$target.dict")
fi
inputs=("$scratch")
for folder in "$source/corpus/$target" "$source/regressions/$target"; do
  if [ -d "$folder" ]; then
    inputs+=("$folder")
  fi
done
exec "$program" "${options[@]}" "${inputs[@]}" 2>&1
