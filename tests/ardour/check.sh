#!/usr/bin/env bash
# Loads and plays every format of the built plug-in in a real host: Ardour 7, headless, on its
# dummy audio engine. Each format must be found and must sound when notes reach it.
#   check.sh ARTEFACTS_FOLDER DEMO_INSTRUMENT
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_setup.sh"
host_setup "$1" "$2"
scan_plugins

output=$(run_lua "$here/play_every_format.lua" "$work/session")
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
