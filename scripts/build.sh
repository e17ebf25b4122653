#!/usr/bin/env bash
# Configures (once) and builds the main build folder. Warnings are errors under CI.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVAREL_WERROR=$werror
else
  cmake -S . -B build -DTOVAREL_WERROR=$werror >/dev/null
fi
cmake --build build -j"$(nproc)"
