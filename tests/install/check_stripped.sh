#!/usr/bin/env bash
# Installs the built plug-ins into a temporary home and checks that every installed library is
# stripped of its debug information yet keeps its identity section, while the build keeps its
# debug information.
#   check_stripped.sh ARTEFACTS_DIR DEMO_INSTRUMENT
set -euo pipefail

artefacts=$1
demo=$2
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" BUILD_ARTEFACTS="$artefacts" DEMO_INSTRUMENT="$demo" "$here/../../tools/install-user.sh" > /dev/null

failed=0
check() {
  local installed=$1 built=$2
  local sections
  sections=$(readelf -S -W "$installed")
  if grep -q '\.debug_' <<< "$sections"; then
    echo "$installed still carries debug information"; failed=1
  fi
  if ! grep -q '\.vornel_identity' <<< "$sections"; then
    echo "$installed lost its identity section"; failed=1
  fi
  if ! grep -q '\.debug_info' <<< "$(readelf -S -W "$built")"; then
    echo "$built, the build's own library, lost its debug information"; failed=1
  fi
  if [ "$(stat -c %s "$installed")" -ge "$(stat -c %s "$built")" ]; then
    echo "$installed is no smaller than $built"; failed=1
  fi
}

check "$home/.vst/Vornel.so" "$artefacts/VST/Vornel.so"
check "$home/.lv2/Vornel.lv2/libVornel.so" "$artefacts/LV2/Vornel.lv2/libVornel.so"
vst3=$(find "$home/.vst3/Vornel.vst3" -name '*.so' -type f | head -n 1)
check "$vst3" "$artefacts/VST3/Vornel.vst3/${vst3#"$home/.vst3/Vornel.vst3/"}"
exit $failed
