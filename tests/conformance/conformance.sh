#!/usr/bin/env bash
# Runs one plug-in conformance tool on one built plug-in format, installed as a user would have it
# in a HOME of its own: the plug-in in its folder and the instrument library beside it, either
# empty or holding the demo instrument.
#
#   conformance.sh TOOL FORMAT LIBRARY PLUGIN LV2_URI LV2_HELPER DEMO.vrq
#
# TOOL is vst3-validator (default suite), vst3-validator-extensive or pluginval (strictness 10
# with its editor tests, on a private X server unless DISPLAY is set; with the VST 3 validator
# among its tests when that is there too). FORMAT is vst3, lv2 or vst2; PLUGIN the built VST3 or
# LV2 bundle or VST 2.4 library. LIBRARY is empty or demo. The tools come from PATH (.ci/run puts
# ../shared/tools there); without them, or without an X server for pluginval, this exits 77
# (skipped) and says why.
set -euo pipefail
# shellcheck source=../support/private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_xvfb.sh"

tool=$1 format=$2 library=$3
plugin=$(realpath -m "$4")
lv2_uri=$5
lv2_helper=$6
demo=$(realpath -m "$7")

skip() {
  echo "skipped: $*"
  exit 77
}

case $tool in
  vst3-validator | vst3-validator-extensive) program=$(command -v vst3-validator) || skip "vst3-validator is not on PATH" ;;
  pluginval) program=$(command -v pluginval) || skip "pluginval is not on PATH" ;;
  *) echo "unknown tool $tool" >&2 && exit 2 ;;
esac
[ -e "$plugin" ] || skip "the plug-in is not built: $plugin"

work=$(mktemp -d)
server=
cleanup() {
  local status=$?
  set +e
  [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

home=$work/home
case $format in
  vst3) folder=$home/.vst3 ;;
  lv2) folder=$home/.lv2 ;;
  vst2) folder=$home/.vst ;;
  *) echo "unknown format $format" >&2 && exit 2 ;;
esac
mkdir -p "$folder/Vornel.instruments"
cp -R "$plugin" "$folder/"
installed=$folder/$(basename "$plugin")
case $library in
  empty) ;;
  demo) cp "$demo" "$folder/Vornel.instruments/" ;;
  *) echo "unknown library $library" >&2 && exit 2 ;;
esac
target=$installed
if [ "$format" = lv2 ]; then
  # As installed: the bundle's description lists the library's instruments as programs, and the
  # library folder holds an empty manifest so that hosts do not take it for a broken bundle.
  "$lv2_helper" "$installed/libVornel.so" > /dev/null
  printf '# no plug-ins here\n' > "$folder/Vornel.instruments/manifest.ttl"
  export LV2_PATH=$folder
  target=$lv2_uri
fi
export HOME=$home

# The validator opens no window; without a display of its own JUCE would fall back to display 0,
# where another test's X server may come and go, and lose its connection with it.
if [ "$tool" = vst3-validator ] || [ "$tool" = vst3-validator-extensive ]; then
  export DISPLAY=${DISPLAY:-:none}
fi

if [ "$tool" = vst3-validator ]; then
  exec "$program" "$installed"
elif [ "$tool" = vst3-validator-extensive ]; then
  exec "$program" -e "$installed"
fi

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb > /dev/null || skip "no display and Xvfb is not installed"
  start_private_xvfb 150 180 "$work" || skip "no X server could start"
fi

options=(--strictness-level 10 --timeout-ms 120000 --output-dir "$work/logs")
if validator=$(command -v vst3-validator); then
  options+=(--vst3validator "$validator")
fi
"$program" "${options[@]}" --validate "$target"
