#!/usr/bin/env bash
# Installs the built plug-ins for the current user (~/.vst3, ~/.lv2, ~/.vst) and puts the demo
# instrument into the library folder beside each of them and beside the standalone player.
#   install-user.sh [BUILD_DIR]
# BUILD_ARTEFACTS and DEMO_INSTRUMENT, when set, name the built plug-ins' folder and the demo.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/install-layout.sh"

build_dir=${1:-build}
artefacts=${BUILD_ARTEFACTS:-$(vornel_artefacts "$build_dir")}
demo=${DEMO_INSTRUMENT:-$build_dir/demo/Demo.vrq}
if [ -z "$artefacts" ] || [ ! -d "$artefacts/VST3" ]; then
  echo "install-user: no built plug-ins under $build_dir/plugin" >&2
  exit 1
fi

vornel_install_plugins "$artefacts" "$demo" "$HOME/.vst3" "$HOME/.lv2" "$HOME/.vst"

standalone_library=$artefacts/Standalone/$vornel_library_name
mkdir -p "$standalone_library"
if [ -f "$demo" ]; then
  cp "$demo" "$standalone_library/"
fi

echo "Installed Vornel: ~/.vst3/Vornel.vst3, ~/.lv2/Vornel.lv2, ~/.vst/Vornel.so"
