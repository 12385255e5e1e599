#!/usr/bin/env bash
# Projects that must come back as they were saved, in a real host (Ardour 7, headless), for every
# format of the built plug-in. The library holds an instrument of one file name in two subfolders
# (Strings/Ensemble.vrq plays the host's chords, Brass/Ensemble.vrq stays silent on them) and one
# whose file name has two dots (Choir..Soft.vrq). A session uses both, each turned down through
# controller 7, and is saved. The choir is then taken away, the session opened and saved again,
# the choir put back, and the session opened once more: it must sound with the same instruments at
# the same volume.
#   project_round_trip.sh ARTEFACTS_FOLDER DEMO_INSTRUMENT VORNEL_PACK LV2_HELPER SAMPLE.wav
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_setup.sh"
host_setup "$1" "$2"
pack=$3
lv2_helper=$4
sample=$(realpath "$5")

make_instrument() {
  local name=$1 key_high=$2 file=$3
  cat > "$work/description.txt" << DESCRIPTION
name = $name
vendor = Vornel Tests
audio = embedded
diskStreaming = 0
[group All]
keyHigh = $key_high
[sample $sample]
DESCRIPTION
  mkdir -p "$(dirname "$work/made/$file")"
  "$pack" "$work/description.txt" "$work/made/$file"
}
make_instrument "Brass Ensemble" 0 Brass/Ensemble.vrq
make_instrument "Strings Ensemble" 127 Strings/Ensemble.vrq
make_instrument "Round Trip Choir" 127 Choir..Soft.vrq
while read -r library; do cp -r "$work/made/." "$library/"; done < <(libraries)
"$lv2_helper" "$HOME/.lv2/Vornel.lv2/libVornel.so" > /dev/null
scan_plugins

output=$(run_lua "$here/save_projects.lua" "$work/session")
mkdir -p "$work/away"
while read -r library; do
  away="$work/away/$(basename "$(dirname "$library")")"
  mkdir -p "$away"
  mv "$library/Choir..Soft.vrq" "$away/"
done < <(libraries)
output+=$'\n'$(run_lua "$here/reopen_projects.lua" "$work/session" save)
while read -r library; do
  away="$work/away/$(basename "$(dirname "$library")")"
  mv "$away/Choir..Soft.vrq" "$library/"
done < <(libraries)
output+=$'\n'$(run_lua "$here/reopen_projects.lua" "$work/session")
results=$(grep '^vornel-projects ' <<< "$output" || true)
echo "$results"

peak_of() {
  local line
  line=$(grep "^vornel-projects $1 $2 peak_db=" <<< "$results" || true)
  echo "${line##*peak_db=}"
}

# Controller 7 at 64 sets the volume to (127 - 64) / 127 x -60 dB.
volume_db=$(awk 'BEGIN { printf "%.2f", (127 - 64) / 127 * -60 }')
status=0
for format in LV2 VST3 VST2; do
  for use in Ensemble Choir; do
    track="Vornel $format $use"
    if grep -q "^vornel-projects no-program $track\$" <<< "$results"; then
      echo "Ardour offers no program for the track $track"
      status=1
      continue
    fi
    program=$(peak_of program "$track")
    volume=$(peak_of volume "$track")
    reopened=$(peak_of reopened "$track")
    if [ -z "$program" ] || [ -z "$volume" ] || [ -z "$reopened" ]; then
      echo "the track $track was not measured at every step"
      status=1
      continue
    fi
    if ! awk -v p="$program" -v v="$volume" -v r="$reopened" -v d="$volume_db" '
        function abs(x) { return x < 0 ? -x : x }
        BEGIN { exit !(p > -40 && abs(v - (p + d)) < 2 && abs(r - v) < 2) }'; then
      echo "the track $track did not come back as saved: program $program, volume $volume," \
           "reopened $reopened dB (volume step $volume_db dB)"
      status=1
    fi
  done
done
if [ $status -ne 0 ]; then
  echo "$output" | tail -n 40
fi
exit $status
