#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# HTTP against curl, in-process (HttpGet and libcurl) and as whole processes
# (parlume-tool get and curl, a 10 MB body and an answer after 30 ms), same
# loopback servers, same run. Build first with -DPARLUME_BENCH=ON:
#   cmake --build build --target bench_http
# then: bench/bench_http.sh [build directory] [Google Benchmark options]
# PARLUME_TOOL names another parlume-tool to measure (an older build, say).
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
exec "$build/bench/bench_http" --benchmark_min_time=1 "$@"
