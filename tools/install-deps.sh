#!/usr/bin/env bash
# Installs the Debian packages that are missing: `run` (the default) what building and running the
# plug-ins, the Standalone player and the tools needs; `test` that and what the tests, the
# benchmarks and the fuzzing build need besides. As root it installs them; otherwise it prints
# the command to run.
#   install-deps.sh [run|test]
set -euo pipefail

run_packages=(
  build-essential cmake pkg-config
  juce-modules-source fst-dev
  libasound2-dev libfreetype-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
  libjpeg-dev libpng-dev
)

test_packages=(
  g++-multilib  # the engine's record layouts are checked on 32-bit x86 too
  libgtest-dev libgmock-dev
  xvfb xauth
  xdotool imagemagick  # the end-to-end session drives the player and looks at the screen
  ardour
  libfluidsynth-dev  # the benchmark compares with fluidsynth
  clang libclang-rt-14-dev llvm  # fuzzing: libFuzzer and the sanitizers; llvm-symbolizer for their reports
)

case ${1:-run} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
