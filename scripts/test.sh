#!/usr/bin/env bash
# Builds everything and runs every test; extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/build.sh"
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" "$@"
