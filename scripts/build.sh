#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR); extra arguments go to cmake. $TARGETS names what
# to build (space-separated; default: everything).
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/setup.sh"
dir="${BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}" "${targets[@]}"
