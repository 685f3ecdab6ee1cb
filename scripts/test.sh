#!/usr/bin/env bash
# Builds the test programs and runs every test; extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS="${TARGETS:-test_programs}" "$PWD/scripts/build.sh"
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" "$@"
