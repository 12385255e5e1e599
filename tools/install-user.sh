#!/usr/bin/env bash
# Installs the built plug-ins for the current user (~/.vst3, ~/.lv2, ~/.vst) and puts the demo
# instrument into the library folder beside each of them and beside the standalone player.
#   install-user.sh [BUILD_DIR]
# BUILD_ARTEFACTS and DEMO_INSTRUMENT, when set, name the built plug-ins' folder and the demo.
set -euo pipefail

build_dir=${1:-build}
artefacts=${BUILD_ARTEFACTS:-$(find "$build_dir/plugin/Vornel_artefacts" -mindepth 1 -maxdepth 1 -type d \
  ! -name JuceLibraryCode 2>/dev/null | head -n 1)}
demo=${DEMO_INSTRUMENT:-$build_dir/demo/Demo.vrq}
if [ -z "$artefacts" ] || [ ! -d "$artefacts/VST3" ]; then
  echo "install-user: no built plug-ins under $build_dir/plugin" >&2
  exit 1
fi

copy_bundle() {
  local source=$1 target_folder=$2
  mkdir -p "$target_folder"
  rm -rf "${target_folder:?}/$(basename "$source")"
  cp -R "$source" "$target_folder/"
}

copy_bundle "$artefacts/VST3/Vornel.vst3" "$HOME/.vst3"
copy_bundle "$artefacts/LV2/Vornel.lv2" "$HOME/.lv2"
mkdir -p "$HOME/.vst"
cp "$artefacts/VST/Vornel.so" "$HOME/.vst/Vornel.so"

# The installed libraries carry no debug information, which makes up nearly all of a built one;
# the build keeps its own copies whole for the tests and for debugging. Stripping keeps the
# identity section, so an installed library can still be branded.
find "$HOME/.vst3/Vornel.vst3" "$HOME/.lv2/Vornel.lv2" -name '*.so' -type f -exec strip --strip-unneeded {} +
strip --strip-unneeded "$HOME/.vst/Vornel.so"

libraries=("$HOME/.vst3/Vornel.instruments" "$HOME/.lv2/Vornel.instruments" "$HOME/.vst/Vornel.instruments"
           "$artefacts/Standalone/Vornel.instruments")
for library in "${libraries[@]}"; do
  mkdir -p "$library"
  if [ -f "$demo" ]; then
    cp "$demo" "$library/"
  fi
done

# An LV2 bundle lists the plug-in's programs (the library's instruments) in its description,
# which the build wrote while the library was empty: write it again now that the library is filled.
lv2_helper=$artefacts/../../juce_lv2_helper
if [ -x "$lv2_helper" ]; then
  "$lv2_helper" "$HOME/.lv2/Vornel.lv2/libVornel.so" > /dev/null
fi

# LV2 hosts read every folder in ~/.lv2 as a bundle; an empty manifest keeps them from reporting
# the instrument library as a broken one. The plug-in passes over it, as over any other file that
# is not an instrument.
printf '# The instrument library of Vornel.lv2: no LV2 plug-ins here.\n' > "$HOME/.lv2/Vornel.instruments/manifest.ttl"

echo "Installed Vornel: ~/.vst3/Vornel.vst3, ~/.lv2/Vornel.lv2, ~/.vst/Vornel.so"
