#!/usr/bin/env bash
# Installs the built plug-ins and tools system-wide, or removes exactly what that installed:
# PREFIX/lib/vst3/Vornel.vst3, PREFIX/lib/lv2/Vornel.lv2 and PREFIX/lib/vst/Vornel.so, each with the
# demo instrument in its library folder, and vornel-pack, vornel-render and vornel-brand in
# PREFIX/bin. PREFIX (default /usr/local) and DESTDIR (a staging root, default none) come from the
# environment and must be plain absolute paths: as root, nothing a caller passes may turn into
# another command or reach outside the folder it names.
#   install-system.sh install|uninstall [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/install-layout.sh"

action=${1:-}
build_dir=${2:-build}
prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
tools=(vornel-pack vornel-render vornel-brand)

plain_absolute_path() {
  [[ $1 =~ ^/[A-Za-z0-9._+/-]*$ ]] && [[ ! /$1/ =~ /\.\.?/ ]]
}
if ! plain_absolute_path "$prefix"; then
  echo "install-system: PREFIX must be an absolute path of letters, digits and ._+-/ without . or .. parts: $prefix" >&2
  exit 2
fi
if [ -n "$destdir" ] && ! plain_absolute_path "$destdir"; then
  echo "install-system: DESTDIR must be an absolute path of letters, digits and ._+-/ without . or .. parts: $destdir" >&2
  exit 2
fi

root=$destdir${prefix%/}
vst3=$root/lib/vst3
lv2=$root/lib/lv2
vst=$root/lib/vst
bin=$root/bin

case $action in
  install)
    artefacts=$(vornel_artefacts "$build_dir")
    if [ -z "$artefacts" ] || [ ! -d "$artefacts/VST3" ]; then
      echo "install-system: no built plug-ins under $build_dir/plugin" >&2
      exit 1
    fi
    vornel_install_plugins "$artefacts" "$build_dir/demo/Demo.vrq" "$vst3" "$lv2" "$vst"
    mkdir -p "$bin"
    for tool in "${tools[@]}"; do
      install -m 0755 "$build_dir/tools/$tool" "$bin/$tool"
      strip --strip-unneeded "$bin/$tool"
    done
    echo "Installed Vornel: $vst3/Vornel.vst3, $lv2/Vornel.lv2, $vst/Vornel.so and ${tools[*]} in $bin"
    ;;
  uninstall)
    vornel_remove_plugins "$vst3" "$lv2" "$vst"
    for tool in "${tools[@]}"; do
      rm -f "$bin/$tool"
    done
    echo "Removed Vornel from $root"
    ;;
  *)
    echo "usage: install-system.sh install|uninstall [BUILD_DIR]" >&2
    exit 2
    ;;
esac
