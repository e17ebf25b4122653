#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts Tovarel from the folder that holds
# `tovarel` and `siddump`, so "SID -> TXT" finds the dump program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cd build/bin
exec ./tovarel "$@"
