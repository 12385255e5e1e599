#!/usr/bin/env bash
# A short session with the Standalone player on a private X server, driven by synthetic input:
# open the instrument list and pick the other instrument, turn the volume, play a key on the
# on-screen keyboard and see the meters move. Screenshots are taken along the way, kept in the
# screenshot folder for people to look at, and compared where it matters.
#
#   standalone_session.sh STANDALONE DEMO.vrq VORNEL-PACK SAMPLE.wav SCREENSHOT_FOLDER
#
# Exits 77 (skipped) when the tools it needs are missing or no X server can start.
set -euo pipefail
# shellcheck source=../support/private_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_xvfb.sh"

standalone=$(realpath -m "$1")
demo=$(realpath -m "$2")
pack=$(realpath -m "$3")
sample=$(realpath -m "$4")
shots=$(realpath -m "$5")

skip() {
  echo "skipped: $*"
  exit 77
}

for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
[ -x "$standalone" ] || skip "the Standalone is not built: $standalone"

work=$(mktemp -d)
server=
player=
cleanup() {
  local status=$?
  set +e
  [ -n "$player" ] && kill "$player" 2> /dev/null && wait "$player" 2> /dev/null
  [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The player's library lies beside its own file: a copy of it with the demo and a second
# instrument with the built-in face.
mkdir -p "$work/app/Vornel.instruments" "$work/home"
cp "$standalone" "$work/app/Vornel"
cp "$demo" "$work/app/Vornel.instruments/Demo.vrq"
cat > "$work/second.txt" << DESCRIPTION
name = Second Keys
vendor = Dunmarrow
audio = embedded
[group Soft]
[sample $sample]
rootKey = 60
DESCRIPTION
"$pack" "$work/second.txt" "$work/app/Vornel.instruments/Second.vrq" > /dev/null

# No sound card here: ALSA's null device lets the player process audio all the same.
printf 'pcm.!default {\n  type null\n}\n' > "$work/home/.asoundrc"

# A display of our own, at a number well away from those other programs fall back to.
start_private_xvfb 110 140 "$work" || skip "no X server could start"

mkdir -p "$shots"
rm -f "$shots"/*.png
shot() {
  import -window root "$shots/$1.png"
}
# Pixels that differ (beyond a little noise) between two screenshots in a region W H X Y.
changed() {
  local region="$3x$4+$5+$6"
  convert "$shots/$1.png" -crop "$region" +repage "$work/a.png"
  convert "$shots/$2.png" -crop "$region" +repage "$work/b.png"
  compare -fuzz 8% -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}

HOME="$work/home" "$work/app/Vornel" > "$work/player.log" 2>&1 &
player=$!

window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Vornel$' 2> /dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the player's window did not appear"

# The window: JUCE's title bar above the editor, a 1-pixel border around both.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X
  win_y=$Y
  win_w=$WIDTH
  win_h=$HEIGHT
}
# The face now shown, known by its size, and where its controls are (face coordinates).
read_face() {
  geometry
  face_w=$((win_w - 2))
  if [ "$face_w" -eq 593 ]; then
    face=builtin
    face_h=242
    name_label=(300 72)
    volume_region=(46 46 390 121)
    key=(300 225)
    meter_region=(14 20 476 64)
  elif [ "$face_w" -eq 760 ]; then
    face=demo
    face_h=334
    name_label=(250 75)
    volume_region=(40 160 670 55)
    key=(380 300)
    meter_region=(28 140 712 60)
  else
    fail "a face of unexpected size: window ${win_w}x${win_h}"
  fi
  origin_x=$((win_x + 1))
  origin_y=$((win_y + win_h - 1 - face_h))
}
# Takes screenshot NAME until the region (W H X Y, screen coordinates) differs from screenshot
# BASE in more than MIN pixels, for up to five seconds; prints how many differ in the last one.
await_change() {
  local name=$1 base=$2 min=$3
  shift 3
  local count=0
  for _ in $(seq 25); do
    shot "$name"
    count=$(changed "$base" "$name" "$@")
    [ "$count" -gt "$min" ] && break
    sleep 0.2
  done
  echo "$count"
}
at() {
  echo "$((origin_x + $1)) $((origin_y + $2))"
}
screen_region() {
  echo "$1 $2 $((origin_x + $3)) $((origin_y + $4))"
}

sleep 1.5
read_face
first_face=$face
shot 01-start

# The instrument list, from the instrument's name; the loaded instrument (the library's first)
# is the first item, so the second is the other one.
xdotool mousemove $(at "${name_label[@]}") click 1
# JUCE opens the menu beside the pointer, on whichever side it likes.
menu=$(await_change 02-instrument-list 01-start 200 \
  $(screen_region 360 50 "$((name_label[0] - 180))" "$((name_label[1] + 8))"))
[ "$menu" -gt 200 ] || fail "no menu opened beside the instrument's name ($menu pixels changed)"
xdotool key Down Down Return

for _ in $(seq 100); do
  geometry
  [ "$((win_w - 2))" -ne "$face_w" ] && break
  sleep 0.1
done
read_face
[ "$face" != "$first_face" ] || fail "the other instrument's face did not appear"
# Meters fall 20 dB a second: after two seconds they are at rest.
sleep 2
shot 03-other-instrument

# The volume: a drag upwards on the knob, or a click near the top of the fader (the handle
# jumps there), in both cases louder than the 0 dB the instruments start at.
if [ "$face" = builtin ]; then
  xdotool mousemove $(at 413 144) mousedown 1
  sleep 0.2
  xdotool mousemove $(at 413 114)
  sleep 0.2
  xdotool mouseup 1
else
  xdotool mousemove $(at 690 64) click 1
fi
turned=$(await_change 04-volume 03-other-instrument 20 $(screen_region "${volume_region[@]}"))
[ "$turned" -gt 20 ] || fail "the volume control did not move ($turned pixels changed)"

# A key held on the on-screen keyboard sounds: the meters rise.
xdotool mousemove $(at "${key[@]}") mousedown 1
moved=$(await_change 05-key-held 04-volume 4 $(screen_region "${meter_region[@]}"))
xdotool mouseup 1
pressed=$(changed 04-volume 05-key-held $(screen_region 40 30 "$((key[0] - 20))" "$((key[1] - 10))"))
[ "$pressed" -gt 20 ] || fail "the key did not go down ($pressed pixels changed)"
[ "$moved" -gt 4 ] || fail "the meters did not move ($moved pixels changed)"

kill -0 "$player" 2> /dev/null || fail "the player ended by itself"
echo "session passed: $first_face face, then $face face; menu $menu, volume $turned, key $pressed, meters $moved pixels changed"
