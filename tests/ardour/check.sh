#!/usr/bin/env bash
# Loads and plays every format of the built plug-in in a real host: Ardour 7, headless, on its
# dummy audio engine. Each format must be found and must sound when notes reach it.
#   check.sh ARTEFACTS_FOLDER DEMO_INSTRUMENT
set -euo pipefail

artefacts=$1
demo=$2
if ! command -v ardour7-lua > /dev/null; then
  echo "ardour7-lua is not installed; skipping"
  exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Install as a user would, the demo instrument in each library.
BUILD_ARTEFACTS="$artefacts" DEMO_INSTRUMENT="$demo" "$here/../../tools/install-user.sh" > /dev/null

mkdir -p "$HOME/.config/ardour7/scripts"
cp "$here/check_notes.lua" "$HOME/.config/ardour7/scripts/vornel_check_notes.lua"

# Ardour scans VST3 and VST 2.4 plug-ins with helpers that write its plug-in cache; a headless
# session takes only plug-ins that it has met before and whose cache was written since.
echo 'print("plug-ins discovered")' > "$work/discover.lua"
LXVST_PATH="$HOME/.vst" timeout 120 ardour7-lua "$work/discover.lua" > /dev/null 2>&1
export LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
/usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Vornel.vst3"
/usr/lib/ardour7/ardour-vst-scanner -q "$HOME/.vst/Vornel.so"
unset LD_LIBRARY_PATH

output=$(LXVST_PATH="$HOME/.vst" timeout 120 ardour7-lua "$here/play_every_format.lua" "$work/session" 2>&1)
results=$(grep '^vornel-check ' <<< "$output" || true)
echo "$results"

status=0
for format in LV2 VST3 VST2; do
  line=$(grep "^vornel-check $format " <<< "$results" || true)
  if [ -z "$line" ]; then
    echo "Ardour did not find the $format plug-in"
    status=1
    continue
  fi
  peak=${line##*peak_db=}
  if ! awk -v p="$peak" 'BEGIN { exit !(p > -40) }'; then
    echo "the $format plug-in stayed silent (peak $peak dB)"
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "$output" | tail -n 40
fi
exit $status
