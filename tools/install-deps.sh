#!/usr/bin/env bash
# Installs the Debian packages that are missing: `run` (the default) what building and running the
# plug-ins, the Standalone player and the tools needs; `test` that and what the tests, the
# benchmarks and the fuzzing build need besides. As root it installs them; otherwise it prints
# the command to run. Then it makes sure BUILD_DIR has JUCE's CMake package (see below).
#   install-deps.sh [run|test] [BUILD_DIR]
set -euo pipefail

# JUCE's module sources come from juce-modules-source-data. Its CMake package and build helpers
# come from juce-modules-source, which asks for the development files of GTK, the web view, curl,
# OpenGL, FLAC and Vorbis besides, none of which Vornel builds with; they would make up most of
# what a fresh machine installs. Where that package is not installed, it is downloaded with apt
# and unpacked into BUILD_DIR/juce instead, which CMake searches first.
run_packages=(
  build-essential cmake pkg-config
  juce-modules-source-data fst-dev
  libasound2-dev libfreetype-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
  libjpeg-dev libpng-dev
  libsndfile1-dev  # the player and vornel-pack read the sample formats of SFZ libraries with it
  liburing-dev  # streamed samples read the refills of a pass together through io_uring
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

mode=${1:-run}
build_dir=${2:-build}
case $mode in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [run|test] [BUILD_DIR]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run: sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if dpkg-query -W -f='${Status}' juce-modules-source 2>/dev/null | grep -q 'install ok installed'; then
  exit 0
fi
juce=$build_dir/juce
if [ -n "$(find "$juce" -name JUCEConfig.cmake 2>/dev/null)" ]; then
  exit 0
fi
mkdir -p "$build_dir"
juce=$(cd "$build_dir" && pwd)/juce
if [[ $juce =~ [^A-Za-z0-9._+/-] ]]; then
  echo "install-deps: JUCE's CMake package cannot be unpacked into $juce (a path of letters, digits and ._+-/ only)" >&2
  exit 1
fi
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# As root apt would hand the download to its own unprivileged user, who cannot write here.
(cd "$download" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" juce-modules-source) || {
  echo "install-deps: cannot download juce-modules-source; run apt-get update (as root) and try again" >&2
  exit 1
}
rm -rf "$juce"
dpkg-deb -x "$download"/juce-modules-source_*.deb "$juce"
# The package names its helpers and CMake files by absolute paths under /usr/lib: point them into
# the unpacked tree. The module sources stay where juce-modules-source-data put them.
find "$juce" -name '*.cmake' -exec sed -i -e "s|\"/usr/lib/|\"$juce/usr/lib/|g" {} +
echo "JUCE's CMake package unpacked into $juce"
