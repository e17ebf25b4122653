#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the pictures of a tune of three SID chips in the real window, as a user makes them:
# under Xvfb with openbox, the TXT name typed, "Playable" ticked, "SID -> TXT", OK; the box
# that names the three TXT files; then the pattern file typed and "TXT -> ADT2 PATTERN".
# Needs Xvfb, openbox, xdotool and ImageMagick; builds nothing.
#   scripts/screenshot_chips.sh [path/to/tovarel] [out-folder] [tune.sid]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$(realpath -m "${1:-$root/build/bin/tovarel}")
out=$(realpath -m "${2:-$root/docs}")
tune=$(realpath -m "${3:-$root/../shared/sids/hope_3sid.sid}")
for tool in Xvfb openbox xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$app" ] || { echo "no program at $app (build it first)" >&2; exit 1; }
[ -f "$tune" ] || { echo "no tune at $tune" >&2; exit 1; }

tmp=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -dpi 96 -br >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
cp "$tune" "$tmp/" && name=$(basename "${tune%.*}")
cd "$tmp"
"$app" "$name.sid" &
app_pid=$!
w=$(xdotool search --sync --name "Tovarel note converter" | head -1)
xdotool windowactivate --sync "$w"
# Places within the window: Edit2, CheckBox1, "SID -> TXT", Edit3, "TXT -> ADT2 PATTERN".
xdotool mousemove --window "$w" 200 77 click 1
xdotool type --delay 5 "$name.txt"
xdotool mousemove --window "$w" 268 274 click 1
xdotool mousemove --window "$w" 100 151 click 1
sleep 1.5
xdotool key Return  # "Press OK when SIDDUMP has finished"
sleep 2
shot() {  # the window and what stands over it
  eval "$(xdotool getwindowgeometry --shell "$w")"
  import -window root -crop "600x545+$((X - 10))+$((Y - 42))" +repage "$out/$1"
}
shot window-three-chips.png
xdotool key Return
sleep 1
xdotool mousemove --window "$w" 200 208 click 1
xdotool type --delay 5 "$name.a2t"
xdotool mousemove --window "$w" 66 274 click 1
sleep 2
shot window-playable.png
xdotool key Return
kill "$app_pid"
echo "$out/window-three-chips.png $out/window-playable.png"
