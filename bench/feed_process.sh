#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole process, a 20 MB generated feed (RSS and Atom): `parlume-tool feed
# --count` beside `xmllint --stream --noout` on the same file, taking turns,
# best of several runs, CPU seconds (perf's task clock) and wall seconds; then peak
# memory (maximum resident set) beside the document's size, at 5 and 20 MB.
#
#   bench/feed_process.sh [BUILD_DIR]     (default build-rel; needs bench_feed
#                                          and parlume-tool built there)
set -euo pipefail

build=${1:-build-rel}
tool=$build/bin/parlume-tool
writer=$build/bench/bench_feed
runs=${RUNS:-7}
for program in "$tool" "$writer" xmllint perf /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "feed_process.sh: $program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "CPU WALL PEAK_KB" of one run of the command: CPU seconds of every thread
# (perf's task clock, to the microsecond) and wall seconds; the peak resident
# set comes from a second run under time(1), whose own figures are too coarse.
measure() {
  local start end
  start=$(date +%s%N)
  perf stat -x, -e task-clock -o "$work/perf" "$@" >/dev/null
  end=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null
  awk -F, -v wall="$(( (end - start) / 1000 ))" -v peak="$(cat "$work/time")" \
    '/task-clock/ { printf "%.4f %.4f %d\n", $1 / 1e3, wall / 1e6, peak }' "$work/perf"
}

echo "Whole process, best of $runs runs taking turns (CPU seconds of the whole process)"
printf '%-10s %12s %12s %8s %12s %12s %8s\n' input "ours CPU" "xmllint CPU" ratio "ours wall" "xmllint wall" ratio
for kind in rss atom; do
  file=$work/$kind.xml
  "$writer" --write "$file" 20 "$kind"
  "$tool" feed --count "$file" >/dev/null  # warm-up: page cache and libraries
  xmllint --stream --noout "$file"
  best_ours_cpu=999 best_ours_wall=999 best_lint_cpu=999 best_lint_wall=999
  for _ in $(seq "$runs"); do
    read -r cpu wall _ < <(measure "$tool" feed --count "$file")
    best_ours_cpu=$(awk -v a="$cpu" -v b="$best_ours_cpu" 'BEGIN { print (a < b) ? a : b }')
    best_ours_wall=$(awk -v a="$wall" -v b="$best_ours_wall" 'BEGIN { print (a < b) ? a : b }')
    read -r cpu wall _ < <(measure xmllint --stream --noout "$file")
    best_lint_cpu=$(awk -v a="$cpu" -v b="$best_lint_cpu" 'BEGIN { print (a < b) ? a : b }')
    best_lint_wall=$(awk -v a="$wall" -v b="$best_lint_wall" 'BEGIN { print (a < b) ? a : b }')
  done
  awk -v k="$kind/20MB" -v oc="$best_ours_cpu" -v lc="$best_lint_cpu" -v ow="$best_ours_wall" -v lw="$best_lint_wall" \
    'BEGIN { printf "%-10s %12.4f %12.4f %8.2f %12.4f %12.4f %8.2f\n", k, oc, lc, (lc > 0 ? oc / lc : 0), ow, lw, (lw > 0 ? ow / lw : 0) }'
done
echo "(ratio = ours / xmllint: below 1 means parlume-tool is faster)"

echo
echo "Peak memory of parlume-tool feed --count against the document"
echo '<rss><channel></channel></rss>' > "$work/empty.xml"
read -r _ _ base < <(measure "$tool" feed --count "$work/empty.xml")
awk -v b="$base" 'BEGIN { printf "(the program itself, an empty feed: %.1f MB; \"over base\" leaves it out)\n", b * 1024 / 1e6 }'
printf '%-10s %14s %14s %8s %12s\n' input "document MB" "peak RSS MB" ratio "over base"
for megabytes in 5 20; do
  for kind in rss atom; do
    file=$work/$kind$megabytes.xml
    "$writer" --write "$file" "$megabytes" "$kind"
    read -r _ _ peak < <(measure "$tool" feed --count "$file")
    size=$(stat -c %s "$file")
    awk -v k="$kind/${megabytes}MB" -v s="$size" -v p="$peak" -v b="$base" \
      'BEGIN { printf "%-10s %14.1f %14.1f %8.2f %12.2f\n", k, s / 1e6, p * 1024 / 1e6, p * 1024 / s, (p - b) * 1024 / s }'
  done
done
