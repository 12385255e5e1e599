#!/usr/bin/env bash
# A short session with the Standalone player on a private X server, driven by synthetic input:
# open the instrument list and pick the other instrument, turn the volume, play a key on the
# on-screen keyboard and see the meters move, open an instrument outside the library through the
# list's last item and the file chooser, rest on a controller knob and turn it and see its value,
# and drop an instrument file (and a text file) on the window from another program. Screenshots
# are taken along the way, kept in the screenshot folder for people to look at, and compared where
# it matters.
#
#   standalone_session.sh STANDALONE DEMO.vrq VORNEL-PACK SAMPLE.wav SCREENSHOT_FOLDER DRAG-SOURCE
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
drag_source=$(realpath -m "$6")

skip() {
  echo "skipped: $*"
  exit 77
}

for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
[ -x "$standalone" ] || skip "the Standalone is not built: $standalone"
[ -x "$drag_source" ] || skip "the drag source is not built: $drag_source"

work=$(mktemp -d)
server=
player=
source_program=
cleanup() {
  local status=$?
  set +e
  [ -n "$source_program" ] && kill "$source_program" 2> /dev/null && wait "$source_program" 2> /dev/null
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
  elif [ "$face_w" -eq 852 ]; then
    face=demo
    face_h=334
    name_label=(250 75)
    volume_region=(40 160 760 55)
    key=(380 300)
    meter_region=(28 140 802 60)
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
  xdotool mousemove $(at 780 64) click 1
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

# Waits up to ten seconds for the face to change size (another instrument shown), then reads it.
await_other_face() {
  local before=$face_w
  for _ in $(seq 100); do
    geometry
    [ "$((win_w - 2))" -ne "$before" ] && break
    sleep 0.1
  done
  read_face
}

# An instrument outside the library: the list's last item opens the file chooser. The outside
# instrument has the face that is not showing, so that its opening shows.
mkdir -p "$work/elsewhere"
if [ "$face" = demo ]; then
  cp "$work/app/Vornel.instruments/Second.vrq" "$work/elsewhere/Outside.vrq"
else
  cp "$demo" "$work/elsewhere/Outside.vrq"
fi
printf 'not an instrument\n' > "$work/elsewhere/notes.txt"
sleep 2
shot 06-before-list
xdotool mousemove $(at "${name_label[@]}") click 1
listed=$(await_change 07-list-with-open-item 06-before-list 200 \
  $(screen_region 360 90 "$((name_label[0] - 180))" "$((name_label[1] + 8))"))
[ "$listed" -gt 200 ] || fail "no menu opened beside the instrument's name ($listed pixels changed)"
# Past both instruments and the separator.
xdotool key Down Down Down Return
chooser=
for _ in $(seq 50); do
  chooser=$(xdotool search --name '^Open Instrument$' 2> /dev/null | head -n 1 || true)
  [ -n "$chooser" ] && break
  sleep 0.1
done
[ -n "$chooser" ] || fail "Open Instrument... opened no file chooser"
sleep 0.5
shot 08-chooser
# JUCE's own chooser: the file's path typed into its file box, where Return goes to the file's
# folder and picks the file, and a second Return opens it.
eval "$(xdotool getwindowgeometry --shell "$chooser")"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT - 62))" click 1
sleep 0.3
xdotool type --delay 10 "$work/elsewhere/Outside.vrq"
xdotool key Return
sleep 0.5
xdotool key Return
face_before=$face
await_other_face
[ "$face" != "$face_before" ] || fail "the instrument chosen in the file chooser did not open"
sleep 2
shot 09-opened-outside

# A controller knob (the demo's vibrato, controller 1): resting on it shows its value above it,
# and turning it changes the value shown.
hovered=
retold=
try_controller_knob() {
  local knob=(582 180)
  local above_knob=(140 38 "$((knob[0] - 70))" "$((knob[1] - 66))")
  shot 10-before-controller
  xdotool mousemove $(at "${knob[@]}")
  hovered=$(await_change 11-controller-value 10-before-controller 40 $(screen_region "${above_knob[@]}"))
  [ "$hovered" -gt 40 ] || fail "no value showed above the controller knob ($hovered pixels changed)"
  xdotool mousedown 1
  sleep 0.2
  for step in 1 2 3 4; do
    xdotool mousemove $(at "${knob[0]}" "$((knob[1] - step * 10))")
    sleep 0.1
  done
  retold=$(await_change 12-controller-turned 11-controller-value 10 $(screen_region "${above_knob[@]}"))
  xdotool mouseup 1
  [ "$retold" -gt 10 ] || fail "the controller knob's value did not change ($retold pixels changed)"
  xdotool mousemove 1200 1000
  sleep 0.5
}
[ "$face" = demo ] && try_controller_knob

# Files dropped on the window from another program: a text file is refused with a message, an
# instrument file opens.
drag_file() {
  "$drag_source" "$1" > "$work/drag.log" 2>&1 &
  source_program=$!
  local source_window=
  for _ in $(seq 50); do
    source_window=$(xdotool search --name '^Vornel drag source$' 2> /dev/null | head -n 1 || true)
    [ -n "$source_window" ] && break
    sleep 0.1
  done
  [ -n "$source_window" ] || fail "the drag source did not appear"
  sleep 0.3
  xdotool mousemove 1020 760 mousedown 1
  local x=1020 y=760 target_x target_y
  read -r target_x target_y <<< "$(at 420 180)"
  for step in $(seq 12); do
    xdotool mousemove "$((x + (target_x - x) * step / 12))" "$((y + (target_y - y) * step / 12))"
    sleep 0.05
  done
  sleep 0.3
  xdotool mouseup 1
  for _ in $(seq 50); do
    kill -0 "$source_program" 2> /dev/null || break
    sleep 0.1
  done
  kill "$source_program" 2> /dev/null || true
  wait "$source_program" 2> /dev/null || true
  source_program=
}

drag_file "$work/elsewhere/notes.txt"
message=
for _ in $(seq 50); do
  message=$(xdotool search --name '^Vornel$' 2> /dev/null | grep -vx "$window" | head -n 1 || true)
  [ -n "$message" ] && break
  sleep 0.1
done
[ -n "$message" ] || fail "a dropped text file was refused without a message"
sleep 0.3
shot 13-text-file-refused
xdotool key Return
sleep 0.5
geometry
[ "$((win_w - 2))" -eq "$face_w" ] || fail "a dropped text file changed the instrument"

# The library's instrument with the other face.
if [ "$face" = demo ]; then
  drag_file "$work/app/Vornel.instruments/Second.vrq"
else
  drag_file "$work/app/Vornel.instruments/Demo.vrq"
fi
face_before=$face
await_other_face
[ "$face" != "$face_before" ] || fail "the dropped instrument file did not open"
sleep 1
shot 14-dropped-instrument
[ "$face" = demo ] && try_controller_knob

kill -0 "$player" 2> /dev/null || fail "the player ended by itself"
echo "session passed: $first_face face, then $face face; menu $menu, volume $turned, key $pressed, meters $moved pixels changed; list $listed, controller value $hovered then $retold pixels changed"
