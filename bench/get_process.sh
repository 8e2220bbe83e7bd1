#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole process, CPU: `parlume-tool get` beside `curl -s` fetching the same
# 10 MB body of accented news text from one loopback server (Python's
# http.server), each writing the body to /dev/null; once in UTF-8, which the
# tool checks and writes as it is, and once in Windows-1252, which it
# converts. Taking turns, best of several runs, CPU seconds of the whole
# process (perf's task clock). The goal is at most 1.1 times curl's CPU.
#
#   bench/get_process.sh [BUILD_DIR]     (default build-rel; needs parlume-tool there)
set -euo pipefail

build=${1:-build-rel}
tool=$build/bin/parlume-tool
runs=${RUNS:-9}
for program in "$tool" curl perf python3 iconv; do
  command -v "$program" >/dev/null || { echo "get_process.sh: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$work"' EXIT

line='<title>Notícias: ação na região, coração de São Paulo</title>'
python3 - "$work/utf8.xml" "$line" <<'EOF'
import sys
line = (sys.argv[2] + "\n").encode()
with open(sys.argv[1], "wb") as out:
    out.write((line * (10 * 1024 * 1024 // len(line) + 1))[:10 * 1024 * 1024])
EOF
iconv -f UTF-8 -t WINDOWS-1252 -c "$work/utf8.xml" > "$work/cp1252.xml" || true

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work" "$port" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/utf8.xml" && break
  sleep 0.1
done

# CPU seconds of one run, every thread of the process.
cpu() {
  perf stat -x, -e task-clock -o "$work/perf" "$@" >/dev/null
  awk -F, '/task-clock/ { printf "%.4f\n", $1 / 1e3 }' "$work/perf"
}

export KORALE_VIEW=headless KORALE_AUDIO=null XDG_CONFIG_HOME=$work
echo "Whole process, 10 MB body, best of $runs runs taking turns (CPU seconds)"
printf '%-8s %10s %10s %8s\n' body ours curl ratio
for body in utf8 cp1252; do
  address="http://127.0.0.1:$port/$body.xml"
  cpu "$tool" get "$address" >/dev/null  # warm-up: page cache and libraries
  cpu curl -s --http1.0 "$address" >/dev/null
  best_ours=999 best_curl=999
  for _ in $(seq "$runs"); do
    c=$(cpu "$tool" get "$address")
    best_ours=$(awk -v a="$c" -v b="$best_ours" 'BEGIN { print (a < b) ? a : b }')
    c=$(cpu curl -s --http1.0 "$address")
    best_curl=$(awk -v a="$c" -v b="$best_curl" 'BEGIN { print (a < b) ? a : b }')
  done
  awk -v k="$body" -v o="$best_ours" -v c="$best_curl" \
    'BEGIN { printf "%-8s %10.4f %10.4f %8.2f\n", k, o, c, (c > 0 ? o / c : 0) }'
done
echo "(ratio = ours / curl; goal: at most 1.10)"
