#!/usr/bin/env bash
# The Debian package, installed and removed as root: the plug-ins land in the folders hosts search
# (/usr/lib/vst3, /usr/lib/lv2, /usr/lib/vst) with the demo in each library, Ardour finds every
# format there on its own and plays it, and removal leaves nothing the package brought. Skips
# without root or dpkg, and where a Vornel package or system-wide plug-in is there already.
#   check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build_dir=$2

if [ "$(id -u)" -ne 0 ]; then
  echo "installing a package needs root; skipping"
  exit 77
fi
if ! command -v dpkg-deb > /dev/null || ! command -v dpkg > /dev/null; then
  echo "dpkg is not installed; skipping"
  exit 77
fi
if dpkg-query -W -f='${Status}' vornel 2> /dev/null | grep -q 'install ok installed'; then
  echo "a vornel package is installed on this machine already; skipping"
  exit 77
fi
for path in /usr/lib/vst3/Vornel.vst3 /usr/lib/lv2/Vornel.lv2 /usr/lib/vst/Vornel.so; do
  if [ -e "$path" ]; then
    echo "$path is there already; skipping"
    exit 77
  fi
done

work=$(mktemp -d)
installed=0
cleanup() {
  if [ $installed -eq 1 ]; then
    dpkg --purge vornel > /dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "$*"
  failed=1
}

package=$("$source_dir/tools/make-deb.sh" "$build_dir" "$work")
dpkg-deb --info "$package" | sed -n 's/^ \(Depends\|Installed-Size\):/\1:/p'

# Every path the package holds, and which of them were there before it (such as /usr/bin).
dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' > "$work/paths"
: > "$work/before"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "$path" >> "$work/before"
  fi
done < "$work/paths"

installed=1
dpkg -i "$package" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not install the package"; }

expected=(
  /usr/lib/vst3/Vornel.vst3/Contents/x86_64-linux/Vornel.so
  /usr/lib/vst3/Vornel.instruments/Demo.vrq
  /usr/lib/lv2/Vornel.lv2/manifest.ttl
  /usr/lib/lv2/Vornel.lv2/libVornel.so
  /usr/lib/lv2/Vornel.instruments/Demo.vrq
  /usr/lib/vst/Vornel.so
  /usr/lib/vst/Vornel.instruments/Demo.vrq
  /usr/bin/vornel-pack
  /usr/bin/vornel-render
  /usr/bin/vornel-brand
)
for path in "${expected[@]}"; do
  [ -f "$path" ] || fail "the package did not install $path"
done

# Ardour, with a fresh home and no plug-in paths of ours, takes every format from where the package
# put it and plays it. Headless, it cannot scan VST3 and VST 2.4 plug-ins itself: its scanners are
# run on the installed files, as its first start does for what it finds in its usual folders, and
# it then takes only those that lie on its own search paths.
if command -v ardour7-lua > /dev/null; then
  source "$source_dir/tests/ardour/host_setup.sh"
  export HOME=$work/home
  unset LXVST_PATH VST3_PATH LV2_PATH VST_PATH
  mkdir -p "$HOME/.config/ardour7/scripts"
  cp "$source_dir/tests/ardour/check_notes.lua" "$HOME/.config/ardour7/scripts/vornel_check_notes.lua"
  echo 'print("plug-ins discovered")' > "$work/discover.lua"
  timeout 120 ardour7-lua "$work/discover.lua" > /dev/null 2>&1 || true
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q /usr/lib/vst3/Vornel.vst3 || true
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -q /usr/lib/vst/Vornel.so || true
  output=$(timeout 120 ardour7-lua "$source_dir/tests/ardour/play_every_format.lua" "$work/session" 2>&1 || true)
  expect_every_format_sounds "$output" || fail "Ardour did not find and play every installed format"
else
  echo "ardour7-lua is not installed; the package is checked without a host"
fi

dpkg --purge vornel > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg could not remove the package"; }
installed=0
while read -r path; do
  if grep -qxF "$path" "$work/before"; then
    continue
  fi
  if [ -e "$path" ] || [ -L "$path" ]; then
    fail "removing the package left $path"
  fi
done < "$work/paths"
exit $failed
