#!/usr/bin/env bash
# Sets everything up and runs the server in the console on the bundled
# default application (apps/): http://localhost:8080
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" run
bash "$root/scripts/build.sh" -DVORLIN_BUILD_TESTS=OFF -DVORLIN_BUILD_BENCH=OFF
exec "${VORLIN_BUILD_DIR:-$root/build}/server/vorlin_svc" --home "$root/apps" "$@"
