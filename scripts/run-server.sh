#!/usr/bin/env bash
# Sets everything up and runs the server in the console on the bundled demo
# application (apps/): http://localhost:8080/main
# The build makes the demo's SQLite database and model files in apps/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" run
bash "$root/scripts/build.sh" -DVORLIN_BUILD_TESTS=OFF -DVORLIN_BUILD_BENCH=OFF
# server.ini names the SQLite file relative to the application folder, so
# the server may be started from any folder.
exec "${VORLIN_BUILD_DIR:-$root/build}/server/vorlin_svc" --home "$root/apps" "$@"
