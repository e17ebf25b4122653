#!/usr/bin/env bash
# Takes a PNG screenshot of the real window under Xvfb (96 dpi, no window manager).
# Builds nothing: run it on a built program.
#   scripts/screenshot.sh [path/to/tovarel] [out.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$(realpath -m "${1:-$root/build/bin/tovarel}")
out=$(realpath -m "${2:-$root/docs/window.png}")
[ -x "$app" ] || { echo "no program at $app (build it first)" >&2; exit 1; }
command -v xvfb-run >/dev/null && command -v import >/dev/null ||
  { echo "needs xvfb-run and ImageMagick's import" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shot="$tmp/root.png"
# The window starts from a scratch folder (its StartDir) and is closed after the shot.
# Xvfb's black root (-br) lets the window be cut out by trimming the rest.
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96 -br" sh -c '
  cd "$1" || exit 1
  "$2" & pid=$!
  sleep 2
  import -window root "$3"
  kill "$pid"' sh "$tmp" "$app" "$shot"
convert "$shot" -trim +repage "$out"
echo "$out: $(identify -format '%wx%h' "$out")"
