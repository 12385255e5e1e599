# Sourced by the Ardour checks: a fresh HOME in a temporary folder with the built plug-ins installed
# as a user would (the demo instrument in each library), the note generator among Ardour's
# scripts, and Ardour's plug-in cache written. Leaves `work`, `here` and HOME set; the caller may
# add instruments to the libraries with `add_to_libraries` before calling `scan_plugins`.
#   host_setup ARTEFACTS_FOLDER DEMO_INSTRUMENT

host_setup() {
  local artefacts=$1 demo=$2
  if ! command -v ardour7-lua > /dev/null; then
    echo "ardour7-lua is not installed; skipping"
    exit 77
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME="$work/home"
  mkdir -p "$HOME"

  BUILD_ARTEFACTS="$artefacts" DEMO_INSTRUMENT="$demo" "$here/../../tools/install-user.sh" > /dev/null

  mkdir -p "$HOME/.config/ardour7/scripts"
  cp "$here/check_notes.lua" "$HOME/.config/ardour7/scripts/vornel_check_notes.lua"
}

libraries() {
  printf '%s\n' "$HOME/.vst3/Vornel.instruments" "$HOME/.lv2/Vornel.instruments" "$HOME/.vst/Vornel.instruments"
}

add_to_libraries() {
  local library
  while read -r library; do cp "$@" "$library/"; done < <(libraries)
}

# Ardour scans VST3 and VST 2.4 plug-ins with helpers that write its plug-in cache; a headless
# session takes only plug-ins that it has met before and whose cache was written since.
scan_plugins() {
  # The cache counts only when it is newer than the plug-in: the installed plug-ins are dated back a
  # minute, so that a scan within the same second as the install still counts.
  find "$HOME/.vst3" "$HOME/.vst" -name 'Vornel*' -exec touch -h -d '-1 minute' {} +
  echo 'print("plug-ins discovered")' > "$work/discover.lua"
  LXVST_PATH="$HOME/.vst" timeout 120 ardour7-lua "$work/discover.lua" > /dev/null 2>&1
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/Vornel.vst3"
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    /usr/lib/ardour7/ardour-vst-scanner -q "$HOME/.vst/Vornel.so"
}

run_lua() {
  LXVST_PATH="$HOME/.vst" timeout 120 ardour7-lua "$@" 2>&1
}

# Checks the lines play_every_format.lua printed: every format found, each louder than -40 dB.
#   expect_every_format_sounds OUTPUT
expect_every_format_sounds() {
  local output=$1 results format line peak status=0
  results=$(grep '^vornel-check ' <<< "$output" || true)
  echo "$results"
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
  return $status
}
