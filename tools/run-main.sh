#!/usr/bin/env bash
# The main job: with a display, the standalone player; without one, an offline render of the
# bundled MIDI phrase through the real processor, playing what it loads from its library.
set -euo pipefail

build_dir=${1:-build}
artefacts=$(find "$build_dir/plugin/Vornel_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode | head -n 1)
standalone="$artefacts/Standalone/Vornel"
phrase="$build_dir/demo/phrase.mid"
output="$build_dir/demo/phrase.wav"

if [ -n "${DISPLAY:-}" ] && [ -x "$standalone" ]; then
  echo "Starting the Vornel player ($standalone)"
  exec "$standalone"
fi

instrument="$build_dir/demo/Demo.vrq"
[ -f "$instrument" ] || instrument=-
"$build_dir/tools/vornel-render" "$instrument" "$phrase" "$output"
