#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test twice: once in the normal build,
# once under AddressSanitizer and UndefinedBehaviorSanitizer (clang), where the fuzz
# targets also run for a few seconds each. Both builds are presets in CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
for preset in default asan; do
  scripts/build.sh "$preset"
  ctest --preset "$preset" -j"$(nproc)"
done
echo "All tests passed."
