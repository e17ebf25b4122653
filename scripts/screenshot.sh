#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes a PNG screenshot of the real window under Xvfb (96 dpi, no window manager). Given a
# SID file (the default: Monty on the Run from ../shared/sids, where present) and xdotool, it
# first dumps 60 s of the tune as a user would (TXT path typed into the edit, "SID -> TXT",
# OK), so the picture shows a loaded table, its first-row highlight and the notes figure.
# Builds nothing: run it on a built program.
#   scripts/screenshot.sh [path/to/tovarel] [out.png] [tune.sid]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$(realpath -m "${1:-$root/build/bin/tovarel}")
out=$(realpath -m "${2:-$root/docs/window.png}")
tune=$(realpath -m "${3:-$root/../shared/sids/monty_on_the_run.sid}")
[ -x "$app" ] || { echo "no program at $app (build it first)" >&2; exit 1; }
command -v xvfb-run >/dev/null && command -v import >/dev/null ||
  { echo "needs xvfb-run and ImageMagick's import" >&2; exit 1; }
if [ ! -f "$tune" ] || ! command -v xdotool >/dev/null; then
  echo "no tune at $tune or no xdotool: the window is shown without a table" >&2
  tune=""
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -n "$tune" ]; then cp "$tune" "$tmp/" && tune=$(basename "$tune"); fi
shot="$tmp/root.png"
# The window starts from a scratch folder (its StartDir) and is closed after the shot.
# Xvfb's black root (-br) lets the window be cut out by trimming the rest.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -br" sh -c '
  cd "$1" || exit 1
  if [ -n "$4" ]; then "$2" "$4" & else "$2" & fi
  pid=$!
  sleep 2
  if [ -n "$4" ]; then
    w=$(xdotool search --sync --name "Tovarel note converter" | head -1)
    # Edit2, then "SID -> TXT" (places within the window), then the box'"'"'s OK.
    xdotool mousemove --window "$w" 200 77 click 1
    xdotool type --delay 5 "${4%.*}.txt"
    xdotool mousemove --window "$w" 100 151 click 1
    sleep 1
    xdotool key Return
    sleep 2
  fi
  import -window root "$3"
  kill "$pid"' sh "$tmp" "$app" "$shot" "$tune"
convert "$shot" -trim +repage "$out"
echo "$out: $(identify -format '%wx%h' "$out")"
