#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in Release and runs every one of them: each bench_*
# program, then each whole-process script bench/*.sh. None of them runs with
# the tests.
#
#   bench/run.sh [BUILD_DIR]     (default build-rel)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-$source_dir/build-rel}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPARLUME_BENCH=ON -DPARLUME_TESTS=OFF \
  "${launcher[@]}" >/dev/null
targets=(parlume-tool)
for src in "$here"/bench_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)"

for src in "$here"/bench_*.cpp; do
  name=$(basename "$src" .cpp)
  echo "=== $name"
  "$build/bench/$name"
done
for script in "$here"/*.sh; do
  [ "$(basename "$script")" = run.sh ] && continue
  echo "=== $(basename "$script")"
  "$script" "$build"
done
