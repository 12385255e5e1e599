#!/usr/bin/env bash
# The plug-in's state in a real host: Ardour 7, headless, changes the program of every format of
# the built plug-in to a library instrument and its volume through controller 7, saves the session,
# opens it again and plays it. The reopened session must sound with the same instrument at the
# same volume.
#   round_trip.sh ARTEFACTS_FOLDER DEMO_INSTRUMENT VORNEL_PACK LV2_HELPER SAMPLE.wav
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_setup.sh"
host_setup "$1" "$2"
pack=$3
lv2_helper=$4
sample=$(realpath "$5")

# Two instruments of one sample: Beta plays it on every key, Alpha on key 0 only (silent for the
# generator's chords).
for instrument in Alpha Beta; do
  key_high=127
  [ "$instrument" = Alpha ] && key_high=0
  cat > "$work/$instrument.txt" << DESCRIPTION
name = Round Trip $instrument
vendor = Vornel Tests
audio = embedded
diskStreaming = 0
[group All]
keyHigh = $key_high
[sample $sample]
DESCRIPTION
  "$pack" "$work/$instrument.txt" "$work/RoundTrip$instrument.vrq"
done
add_to_libraries "$work/RoundTripAlpha.vrq" "$work/RoundTripBeta.vrq"
# LV2 hosts read the programs from the bundle's description, written from the library.
"$lv2_helper" "$HOME/.lv2/Vornel.lv2/libVornel.so" > /dev/null
scan_plugins

output=$(run_lua "$here/save_round_trip.lua" "$work/session")
output+=$'\n'$(run_lua "$here/reopen_round_trip.lua" "$work/session")
results=$(grep '^vornel-round-trip ' <<< "$output" || true)
echo "$results"

peak_of() {
  local line
  line=$(grep "^vornel-round-trip $1 $2 " <<< "$results" || true)
  echo "${line##*peak_db=}"
}

# Controller 7 at 64 sets the volume to (127 - 64) / 127 x -60 dB.
volume_db=$(awk 'BEGIN { printf "%.2f", (127 - 64) / 127 * -60 }')
status=0
for format in LV2 VST3 VST2; do
  if grep -q "^vornel-round-trip no-program $format" <<< "$results"; then
    echo "Ardour offers no library instrument as a program of the $format plug-in"
    status=1
    continue
  fi
  silent=$(peak_of silent "$format")
  program=$(peak_of program "$format")
  volume=$(peak_of volume "$format")
  reopened=$(peak_of reopened "$format")
  if [ -z "$silent" ] || [ -z "$program" ] || [ -z "$volume" ] || [ -z "$reopened" ]; then
    echo "the $format plug-in was not measured at every step"
    status=1
    continue
  fi
  if ! awk -v s="$silent" -v p="$program" -v v="$volume" -v r="$reopened" -v d="$volume_db" '
      function abs(x) { return x < 0 ? -x : x }
      BEGIN { exit !(p > -40 && s < p - 30 && abs(v - (p + d)) < 2 && abs(r - v) < 2) }'; then
    echo "the $format plug-in did not come back as saved: silent $silent, program $program," \
         "volume $volume, reopened $reopened dB (volume step $volume_db dB)"
    status=1
  fi
done
if [ $status -ne 0 ]; then
  echo "$output" | tail -n 40
fi
exit $status
