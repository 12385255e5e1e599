#!/usr/bin/env bash
# Plays an SFZ instrument in every format of the built plug-in in a real host: Ardour 7, headless,
# on its dummy audio engine. The SFZ file comes first in each library, so that each plug-in
# loads it when it is made; each format must sound, and the loads' log must show that the SFZ
# file is what each one loaded (its import notes the opcode it has no counterpart for).
#   sfz_check.sh ARTEFACTS_FOLDER DEMO_INSTRUMENT SAMPLE_WAV
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/host_setup.sh"
host_setup "$1" "$2"

cp "$3" "$work/sfz check.wav"
cat > "$work/A sfz check.sfz" << 'SFZ'
<control> label=SFZ Check
<region> sample=sfz check.wav pitch_keycenter=60 cutoff=8000
SFZ
add_to_libraries "$work/A sfz check.sfz" "$work/sfz check.wav"
scan_plugins

output=$(run_lua "$here/play_every_format.lua" "$work/session")
status=0
expect_every_format_sounds "$output" || status=1

log=$(find "$HOME" -name loads.log -exec cat {} + 2> /dev/null || true)
while read -r library; do
  if ! grep -qF "$library/A sfz check.sfz: " <<< "$log"; then
    echo "the plug-in with the library $library did not load the SFZ file"
    status=1
  fi
done < <(libraries)
if ! grep -q 'opcode cutoff has no counterpart' <<< "$log"; then
  echo "the loads' log holds no note of the SFZ import"
  status=1
fi
[ $status -eq 0 ] || echo "$log" | tail -n 20
exit $status
