#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the 256 px PNG icon from the SVG icon. Run it after changing the SVG and commit both.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
command -v rsvg-convert >/dev/null || { echo "needs rsvg-convert (librsvg2-bin)" >&2; exit 1; }
rsvg-convert -w 256 -h 256 scalable/io.github.tovarel.Tovarel.svg \
  -o 256x256/io.github.tovarel.Tovarel.png
echo "data/icons/256x256/io.github.tovarel.Tovarel.png"
