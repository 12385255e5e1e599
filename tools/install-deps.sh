#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# As root it installs what is missing; otherwise it prints the command to run.
set -euo pipefail

packages=(
  build-essential cmake pkg-config g++-multilib
  juce-modules-source fst-dev lv2-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libgl-dev libcurl4-gnutls-dev libgtk-3-dev libwebkit2gtk-4.0-dev
  libflac-dev libvorbis-dev libogg-dev libjpeg-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev
  xvfb xauth
  xdotool imagemagick  # the end-to-end session drives the player and looks at the screen
  ardour
  libfluidsynth-dev  # the benchmark compares with fluidsynth
  clang libclang-rt-14-dev llvm  # fuzzing: libFuzzer and the sanitizers; llvm-symbolizer for their reports
)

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
