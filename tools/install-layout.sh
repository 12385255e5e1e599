# Sourced by the install scripts: where a built Vornel comes from and what an install of its
# plug-ins writes, in one place, so that the user install, the system install, its removal and the
# Debian package put down, and take away, the same files.

# The built plug-ins' folder under BUILD_DIR (its name is the build configuration's), or nothing.
#   vornel_artefacts BUILD_DIR
vornel_artefacts() {
  find "$1/plugin/Vornel_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode 2> /dev/null |
    head -n 1
}

# The instrument library beside each plug-in, and what an install puts into it.
vornel_library_name=Vornel.instruments
vornel_demo_name=Demo.vrq
# LV2 hosts read every folder in an LV2 folder as a bundle; an empty manifest keeps them from
# reporting the instrument library as a broken one. The plug-in passes over it, as over any other
# file that is not an instrument.
vornel_library_manifest=manifest.ttl

# Copies the plug-ins into the three format folders (VST3, LV2, VST 2.4), stripped, with the demo
# instrument in the library folder beside each.
#   vornel_install_plugins ARTEFACTS DEMO VST3_FOLDER LV2_FOLDER VST_FOLDER
vornel_install_plugins() {
  local artefacts=$1 demo=$2 vst3=$3 lv2=$4 vst=$5
  local folder

  for folder in "$vst3" "$lv2" "$vst"; do
    mkdir -p "$folder"
  done
  rm -rf "${vst3:?}/Vornel.vst3" "${lv2:?}/Vornel.lv2"
  cp -R "$artefacts/VST3/Vornel.vst3" "$vst3/"
  cp -R "$artefacts/LV2/Vornel.lv2" "$lv2/"
  cp "$artefacts/VST/Vornel.so" "$vst/Vornel.so"

  # The installed libraries carry no debug information, which makes up nearly all of a built one;
  # the build keeps its own copies whole for the tests and for debugging. Stripping keeps the
  # identity section, so an installed library can still be branded.
  find "$vst3/Vornel.vst3" "$lv2/Vornel.lv2" -name '*.so' -type f -exec strip --strip-unneeded {} +
  strip --strip-unneeded "$vst/Vornel.so"

  for folder in "$vst3" "$lv2" "$vst"; do
    mkdir -p "$folder/$vornel_library_name"
    if [ -f "$demo" ]; then
      cp "$demo" "$folder/$vornel_library_name/$vornel_demo_name"
    fi
  done
  printf '# The instrument library of Vornel.lv2: no LV2 plug-ins here.\n' \
    > "$lv2/$vornel_library_name/$vornel_library_manifest"

  # An LV2 bundle lists the plug-in's programs (the library's instruments) in its description,
  # which the build wrote while the library was empty: write it again now that the library is filled.
  local lv2_helper=$artefacts/../../juce_lv2_helper
  if [ -x "$lv2_helper" ]; then
    "$lv2_helper" "$lv2/Vornel.lv2/libVornel.so" > /dev/null
  fi
}

# Removes what vornel_install_plugins wrote and nothing else: instruments a user added to a
# library stay, with their folder.
#   vornel_remove_plugins VST3_FOLDER LV2_FOLDER VST_FOLDER
vornel_remove_plugins() {
  local vst3=$1 lv2=$2 vst=$3
  local folder
  rm -rf "${vst3:?}/Vornel.vst3" "${lv2:?}/Vornel.lv2"
  rm -f "${vst:?}/Vornel.so"
  rm -f "$lv2/$vornel_library_name/$vornel_library_manifest"
  for folder in "$vst3" "$lv2" "$vst"; do
    rm -f "$folder/$vornel_library_name/$vornel_demo_name"
    rmdir --ignore-fail-on-non-empty "$folder/$vornel_library_name" 2> /dev/null || true
    rmdir --ignore-fail-on-non-empty "$folder" 2> /dev/null || true
  done
}
