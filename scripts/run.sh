#!/usr/bin/env bash
# Builds the client and runs it on its default: the local test servers. Arguments go to the client.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/build.sh"
exec "${BUILD_DIR:-build}/client" "$@"
