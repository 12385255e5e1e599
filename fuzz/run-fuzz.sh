#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60), FUZZ_JOBS at a time (default 2), after
# building them (build.sh). Each run starts from the target's corpus in the repository, the seeds
# the project's builders make and the regression fixtures, and keeps what it finds in the fuzzing
# build's working corpus. Afterwards the working corpus is merged into the repository's, which
# keeps a minimal set of inputs with the same coverage, so that the next run resumes from there.
# An input that crashes, hangs or runs out of memory is left in FUZZ_BUILD_DIR/crashes/<target>/
# and copied into fuzz/regressions/<target>/, which `make test` replays: fix the fault, give the
# fixture a name that says what it was, and commit both. A hang is judged by the clock: on a
# machine that is busy with other work, replay a "timeout-" input alone before taking it for one.
#   run-fuzz.sh FUZZ_BUILD_DIR
# FUZZ_TARGETS picks targets, e.g. FUZZ_TARGETS="wav layout"; FUZZ_JOBS how many run at once.
set -uo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "$1")
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-2}
targets=${FUZZ_TARGETS:-layout state instrument midi pack sfz wav embedded}
limits=(-rss_limit_mb=2048 -timeout=10)
# Each run forks a worker for the fuzzing, so that an input that crashes, hangs or runs out of
# memory is kept and the run goes on for its whole time.
keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

fuzz/build.sh "$build" || exit 1
if [ ! -x "$build/fuzz/vornel-fuzz-seeds" ]; then
  echo "fuzz: nothing to run without clang's libFuzzer" >&2
  exit 1
fi
rm -rf "$build/seeds"
"$build/fuzz/vornel-fuzz-seeds" "$build/seeds" || exit 1
mkdir -p "$build/logs"

existing() {
  for folder in "$@"; do
    if [ -d "$folder" ]; then
      echo "$folder"
    fi
  done
}

run_target() {
  local target=$1
  local program=$build/fuzz/vornel-fuzz-$target
  local work=$build/corpus/$target
  local crashes=$build/crashes/$target
  local log=$build/logs/$target.log
  mkdir -p "$work" "$crashes" fuzz/corpus/"$target" fuzz/regressions/"$target"
  local options=("${limits[@]}" "${keep_going[@]}" -max_total_time="$seconds" -print_final_stats=1
                 -artifact_prefix="$crashes/")
  if [ -f "fuzz/dict/$target.dict" ]; then
    options+=(-dict="fuzz/dict/$target.dict")
  fi
  local sources
  mapfile -t sources < <(existing fuzz/corpus/"$target" "$build/seeds/$target" fuzz/regressions/"$target")
  "$program" "${options[@]}" "$work" "${sources[@]}" > "$log" 2>&1
  local status=$?

  # The repository keeps the smallest set of inputs that reaches every edge the old corpus and this
  # run reached together. Edges only, not how often each ran: that keeps it a small fraction of
  # the working corpus, which keeps everything for the next run on this machine.
  local merged=$build/merged/$target
  rm -rf "$merged" && mkdir -p "$merged"
  if "$program" "${limits[@]}" -use_counters=0 -merge=1 -artifact_prefix="$crashes/" "$merged" \
       fuzz/corpus/"$target" "$work" > "$log.merge" 2>&1; then
    rm -rf fuzz/corpus/"$target" && mv "$merged" fuzz/corpus/"$target"
  fi
  return $status
}

summarise() {
  local target=$1 log=$build/logs/$1.log
  local runs coverage features
  # The fork's status lines start with the number of inputs run so far.
  runs=$(sed -n 's/^#\([0-9]*\):*[[:space:]].*cov:.*/\1/p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  local found=0
  # Slow inputs are noted by libFuzzer but are no fault of their own.
  for input in "$build/crashes/$target"/{crash,timeout,oom,leak}-*; do
    [ -f "$input" ] || continue
    found=$((found + 1))
    cp -n "$input" fuzz/regressions/"$target"/
  done
  printf '%-11s %6s s %12s runs  cov %6s  ft %7s  corpus %4s inputs %6s KB  faults %s\n' \
    "$target" "$seconds" "${runs:-?}" "${coverage:-?}" "${features:-?}" \
    "$(find fuzz/corpus/"$target" -type f | wc -l)" "$(du -sk fuzz/corpus/"$target" | cut -f1)" "$found"
  [ "$found" -eq 0 ]
}

running=0
for target in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

status=0
echo "fuzz: ${seconds} s per target; logs in $build/logs"
for target in $targets; do
  summarise "$target" || status=1
done
if [ $status -ne 0 ]; then
  echo "fuzz: faults found; their inputs are in $build/crashes and fuzz/regressions" >&2
fi
exit $status
