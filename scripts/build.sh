#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VORLIN_BUILD_DIR).
# Extra arguments go to cmake, e.g. -DVORLIN_SANITIZE=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DVORLIN_WERROR=ON "$@" >/dev/null
ninja -C "$build"
