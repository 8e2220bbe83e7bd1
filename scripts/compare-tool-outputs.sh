#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs `feed FILE` and `html < FILE` of two parlume-tool builds on every file
# under a folder and fails on the first output that differs in any byte.
# Usage: compare-tool-outputs.sh TOOL_A TOOL_B FOLDER [RUNNER_B]
# RUNNER_B runs TOOL_B when it is built for another system (qemu-aarch64).
set -uo pipefail
a=$1 b=$2 folder=$3
runner=()
[ -n "${4:-}" ] && runner=("$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=0
while IFS= read -r -d '' file; do
  files=$((files + 1))
  "$a" feed "$file" >"$work/a" 2>&1; echo "exit $?" >>"$work/a"
  "${runner[@]}" "$b" feed "$file" >"$work/b" 2>&1; echo "exit $?" >>"$work/b"
  cmp -s "$work/a" "$work/b" || { echo "feed output differs: $file"; exit 1; }
  "$a" html <"$file" >"$work/a" 2>&1; echo "exit $?" >>"$work/a"
  "${runner[@]}" "$b" html <"$file" >"$work/b" 2>&1; echo "exit $?" >>"$work/b"
  cmp -s "$work/a" "$work/b" || { echo "html output differs: $file"; exit 1; }
done < <(find "$folder" -type f -print0 | sort -z)
[ "$files" -gt 0 ] || { echo "no files under $folder"; exit 1; }
echo "$files files: feed and html outputs identical"
