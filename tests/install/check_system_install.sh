#!/usr/bin/env bash
# The system install into a staging root: every plug-in in its format's folder under PREFIX/lib
# with the demo in the library beside it, the tools in PREFIX/bin and working from there; removal
# takes away exactly that and leaves an instrument the user added; a PREFIX or DESTDIR that is not
# a plain absolute path is refused by the script and through make, before anything is written.
#   check_system_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
failed=0
fail() {
  echo "$*"
  failed=1
}

PREFIX=/opt/vornel DESTDIR=$stage "$source_dir/tools/install-system.sh" install "$build_dir" > /dev/null
root=$stage/opt/vornel

expected=(
  lib/vst3/Vornel.vst3/Contents/x86_64-linux/Vornel.so
  lib/vst3/Vornel.instruments/Demo.vrq
  lib/lv2/Vornel.lv2/manifest.ttl
  lib/lv2/Vornel.lv2/libVornel.so
  lib/lv2/Vornel.instruments/Demo.vrq
  lib/lv2/Vornel.instruments/manifest.ttl
  lib/vst/Vornel.so
  lib/vst/Vornel.instruments/Demo.vrq
  bin/vornel-pack
  bin/vornel-render
  bin/vornel-brand
)
for path in "${expected[@]}"; do
  [ -f "$root/$path" ] || fail "the install did not write $path"
done
for tool in vornel-pack vornel-render vornel-brand; do
  [ -x "$root/bin/$tool" ] || fail "bin/$tool is not executable"
done
unexpected=$(find "$stage" -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$unexpected" ] || fail "the install wrote outside PREFIX: $unexpected"

# The LV2 description lists the library's instruments as programs, now that the demo is there.
grep -q 'Demo' "$root"/lib/lv2/Vornel.lv2/*.ttl || fail "the LV2 description does not list the demo instrument"

# The installed render tool plays the installed demo.
if ! "$root/bin/vornel-render" "$root/lib/vst/Vornel.instruments/Demo.vrq" "$build_dir/demo/phrase.mid" \
  "$work/phrase.wav" > "$work/render.log" 2>&1 || [ ! -s "$work/phrase.wav" ]; then
  fail "the installed vornel-render did not render the demo: $(cat "$work/render.log")"
fi

# Removal leaves the user's own instrument, in its folder, and nothing else.
cp "$build_dir/demo/Demo.vrq" "$root/lib/vst3/Vornel.instruments/Mine.vrq"
PREFIX=/opt/vornel DESTDIR=$stage "$source_dir/tools/install-system.sh" uninstall > /dev/null
left=$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) | sort)
if [ "$left" != "./opt/vornel/lib/vst3/Vornel.instruments/Mine.vrq" ]; then
  fail "after removal, expected only the user's instrument to remain, found: $left"
fi
rm "$root/lib/vst3/Vornel.instruments/Mine.vrq"
PREFIX=/opt/vornel DESTDIR=$stage "$source_dir/tools/install-system.sh" uninstall > /dev/null
left=$(cd "$stage" && find . -mindepth 1 -path ./opt/vornel/bin -prune -o -path ./opt/vornel/lib -prune -o -print)
if [ "$left" != $'./opt\n./opt/vornel' ] && [ "$left" != $'./opt/vornel\n./opt' ]; then
  fail "removal left folders behind: $left"
fi
[ -z "$(find "$root/lib" -mindepth 1)" ] || fail "removal left $(find "$root/lib" -mindepth 1)"

# Values that are not plain absolute paths are refused, by the script and through make, and
# nothing runs or is written.
marker=$work/marker
bad_values=(
  "relative/prefix"
  "/opt/../etc"
  "/opt/./vornel"
  "/opt/with space"
  "/opt/x;touch $marker"
  "/opt/\$(touch $marker)"
  "/opt/\`touch $marker\`"
  "/opt/x\"; touch $marker; \""
  "/opt/x'; touch $marker; '"
)
# The checks remove rather than install (both refuse alike before doing anything), from inside the
# scratch folder, and the other variable keeps them inside the staging folder: a refusal that
# failed would take away no more than Vornel's own files from a folder that has none. Through make,
# $(...) is one of make's own (empty) variables, which runs nothing.
cd "$work"
for value in "${bad_values[@]}"; do
  if PREFIX=$value DESTDIR=$stage "$source_dir/tools/install-system.sh" uninstall > /dev/null 2>&1; then
    fail "install-system.sh accepted PREFIX=$value"
  fi
  if PREFIX=/opt/vornel DESTDIR=$value "$source_dir/tools/install-system.sh" uninstall > /dev/null 2>&1; then
    fail "install-system.sh accepted DESTDIR=$value"
  fi
  if make -s -C "$source_dir" uninstall "PREFIX=$value" "DESTDIR=$stage" > /dev/null 2>&1 &&
    [[ $value != *'$('* ]]; then
    fail "make uninstall accepted PREFIX=$value"
  fi
  if make -s -C "$source_dir" uninstall "PREFIX=/opt/vornel" "DESTDIR=$value" > /dev/null 2>&1 &&
    [[ $value != *'$('* ]]; then
    fail "make uninstall accepted DESTDIR=$value"
  fi
done
[ ! -e "$marker" ] || fail "a PREFIX or DESTDIR value ran a command"
exit $failed
