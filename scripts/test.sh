#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: once in the normal build,
# once under AddressSanitizer and UndefinedBehaviorSanitizer (clang), where the fuzz
# targets also run for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
if [ ! -f build-asan/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DTOVAREL_SANITIZE=ON -DTOVAREL_FUZZ=ON -DTOVAREL_BENCH=OFF -DTOVAREL_WERROR=$werror
else
  cmake -S . -B build-asan -DTOVAREL_WERROR=$werror >/dev/null
fi
cmake --build build-asan -j"$(nproc)"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
echo "All tests passed."
