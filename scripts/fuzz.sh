#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a while.
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Corpora are kept in build-fuzz/corpus/<target> (fuzz/seeds/<name> is read as
# well when it exists); crashing inputs land in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test

seconds="${1:-600}"
shift || true
build="${VORLIN_FUZZ_BUILD_DIR:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORLIN_BUILD_FUZZ=ON -DVORLIN_BUILD_TESTS=OFF -DVORLIN_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^vorlin_fuzz_target(\(fuzz_[a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
ninja -C "$build" "${targets[@]}"
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "== $target: $seconds s"
  "$build/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" "$build/corpus/$target" "${seeds[@]}"
done
