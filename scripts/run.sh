#!/usr/bin/env bash
# Builds the client (only the program: the local test servers are linked into it) and runs it on its
# default, the local test servers. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS=client "$PWD/scripts/build.sh"
exec "${BUILD_DIR:-build}/client" "$@"
