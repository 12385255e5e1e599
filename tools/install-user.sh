#!/usr/bin/env bash
# Installs the built plug-ins for the current user (~/.vst3, ~/.lv2, ~/.vst) and puts the demo
# instrument into the library folder beside each of them and beside the standalone player.
set -euo pipefail

build_dir=${1:-build}
artefacts=$(find "$build_dir/plugin/Vornel_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode | head -n 1)
if [ -z "$artefacts" ]; then
  echo "install-user: no built plug-ins under $build_dir/plugin" >&2
  exit 1
fi

copy_bundle() {
  local source=$1 target_folder=$2
  mkdir -p "$target_folder"
  rm -rf "$target_folder/$(basename "$source")"
  cp -R "$source" "$target_folder/"
}

copy_bundle "$artefacts/VST3/Vornel.vst3" "$HOME/.vst3"
copy_bundle "$artefacts/LV2/Vornel.lv2" "$HOME/.lv2"
mkdir -p "$HOME/.vst"
cp "$artefacts/VST/Vornel.so" "$HOME/.vst/Vornel.so"

demo="$build_dir/demo/Demo.vrq"
if [ -f "$demo" ]; then
  for library in "$HOME/.vst3/Vornel.instruments" "$HOME/.lv2/Vornel.instruments" \
                 "$HOME/.vst/Vornel.instruments" "$artefacts/Standalone/Vornel.instruments"; do
    mkdir -p "$library"
    cp "$demo" "$library/"
  done
fi

echo "Installed Vornel for $USER: ~/.vst3/Vornel.vst3, ~/.lv2/Vornel.lv2, ~/.vst/Vornel.so"
