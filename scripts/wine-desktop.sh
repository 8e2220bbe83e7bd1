#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop the Windows window and sound tests run on under Wine:
#   wine-desktop.sh start DIR   a private X server (Xvfb, kept alive between
#                               clients with -noreset) whose display goes to
#                               DIR/display, and DIR/asound.conf, an ALSA
#                               setting whose default output is DIR/capture.wav
#   wine-desktop.sh stop DIR    ends that server
# scripts/wine-run.sh, given KORALE_WINE_DISPLAY_FILE=DIR/display, runs a
# test program with both.
set -euo pipefail
action=$1 dir=$2
scripts=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
case $action in
  start)
    # A server a run before left behind goes first.
    "$scripts/wine-desktop.sh" stop "$dir"
    # Xvfb picks a free display and writes its number to descriptor 3.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display.part" >/dev/null 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do [ -s "$dir/display.part" ] && break; sleep 0.1; done
    [ -s "$dir/display.part" ] || { echo "Xvfb did not start" >&2; exit 1; }
    display=:$(tr -d '\n' <"$dir/display.part")
    # The server would switch consoles on Ctrl+Alt+F1 to F12, and no window
    # would see those keys; a desktop that leaves them to its windows does not.
    xkbcomp "$display" - 2>/dev/null | sed -E 's/SwitchScreen\([^)]*\)/NoAction()/g' >"$dir/keymap.xkb"
    xkbcomp "$dir/keymap.xkb" "$display" 2>/dev/null || true
    cat >"$dir/asound.conf" <<CONF
pcm.!default {
  type file
  slave.pcm { type null }
  file "$dir/capture.wav"
  format "wav"
}
CONF
    echo "$display" >"$dir/display"
    # The prefix of the desktop tests is made now, not inside a test's time.
    # From DIR, which lies in the build tree, as the tests run.
    (cd "$dir" && KORALE_WINE_DISPLAY_FILE="$dir/display" "$scripts/wine-run.sh" cmd /c exit) >/dev/null 2>&1 || true
    ;;
  stop)
    if [ -f "$dir/xvfb.pid" ]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true; rm -f "$dir/xvfb.pid"; fi
    rm -f "$dir/display" "$dir/display.part"
    ;;
esac
