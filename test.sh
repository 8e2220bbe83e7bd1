#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test with CTest: the Linux
# suite, then the unit tests of the Windows build under Wine and of the arm64
# build under qemu (PARLUME_CROSS=0 leaves those two out). Each part says how
# long it took.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)
launcher=()

part() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# A cross build: the libraries and their unit tests, run through the toolchain's
# emulator.
cross() {
  local dir=$1 toolchain=$2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DPARLUME_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300)
}

linux() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
  cmake --build build -j"$jobs"
  (cd build && ctest --output-on-failure -j"$jobs" --timeout 300)
}

windows() {
  mkdir -p build-win64
  # One Wine prefix for the whole run, made before the tests start in parallel,
  # its server kept until they end: a program that reaches a server as it
  # shuts down after a quiet spell fails to start.
  local prefix=$PWD/build-win64/wine-prefix
  mkdir -p "$prefix"
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -p </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$prefix WINEDEBUG=-all wine wineboot --init </dev/null >/dev/null 2>&1 || true
  local status=0
  cross build-win64 cmake/toolchain-mingw64.cmake || status=$?
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  return $status
}

part "deps" scripts/install-deps.sh
# The compiler cache, shared by every clone of the project: paths are hashed
# relative to the clone, so a fresh clone compiles only what it changed.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
part "linux" linux
if [ "${PARLUME_CROSS:-1}" = 1 ]; then
  part "windows" windows
  part "arm64" cross build-arm64 cmake/toolchain-aarch64.cmake
fi
