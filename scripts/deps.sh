#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running and testing Tovarel need.
# Installs only what is missing, so a second run changes nothing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libssl-dev
  clang libclang-rt-14-dev
  qt6-base-dev xvfb xauth imagemagick fonts-dejavu-core fonts-wine fonts-noto-mono
  xa65
  libadplug-dev libsidplayfp-dev aubio-tools
  desktop-file-utils appstream man-db dpkg-dev file lintian devscripts
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
