#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: a normal build and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" test

run_suite() {
  local dir=$1; shift
  VORLIN_BUILD_DIR="$dir" bash "$root/scripts/build.sh" "$@"
  (cd "$dir" && ctest --output-on-failure -j2 --timeout 600)
}

# Tests and benchmarks on explicitly: run-server.sh turns them off in the same build folder.
run_suite "${VORLIN_BUILD_DIR:-$root/build}" -DVORLIN_BUILD_TESTS=ON -DVORLIN_BUILD_BENCH=ON
if [ "${VORLIN_SKIP_SANITIZE:-0}" != "1" ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite "$root/build-asan" -DVORLIN_SANITIZE=ON -DVORLIN_BUILD_TESTS=ON -DVORLIN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
fi
