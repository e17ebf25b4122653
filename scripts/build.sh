#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one of the build folders of CMakePresets.json: `default` (build/, gcc,
# RelWithDebInfo) unless told `asan` (build-asan/, clang, ASan+UBSan, fuzz targets). Warnings
# are errors under CI; the configure's chatter is left out, its warnings and errors are not.
#   scripts/build.sh [default|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake --preset "$preset" -DTOVAREL_WERROR="$werror" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
