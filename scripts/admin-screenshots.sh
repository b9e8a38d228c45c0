#!/usr/bin/env bash
# Pictures of the administration program's main window, its account editor
# and every page of its settings dialog, on a screen of 1280 × 800, for a
# person to look at:
#   scripts/admin-screenshots.sh OUT_DIR [APP_FOLDER]
# They show the model and settings of APP_FOLDER (default: the bundled demo
# in apps/); nothing is saved. Runs under a virtual X display (Xvfb), so it
# works without a desktop. Uses the build in build/ (or $VORLIN_BUILD_DIR).
set -euo pipefail
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 OUT_DIR [APP_FOLDER]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORLIN_BUILD_DIR:-$root/build}
out=$(mkdir -p "$1" && cd "$1" && pwd)
home=$(cd "${2:-$root/apps}" && pwd)

ninja -C "$build" vorlin_admin_shots
# A display of its own, a common size and depth, so pictures compare across machines.
QT_QPA_PLATFORM=xcb xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
  "$build/admin/vorlin_admin_shots" --home "$home" "$out"
