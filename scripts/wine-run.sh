#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows test program under Wine with no display (unless it is a
# desktop test): its own prefix inside the build directory (made once), no
# debug chatter, the build's DLLs (bin) on the search path.
set -euo pipefail
: "${WINEPREFIX:=$PWD/wine-prefix}"
build=$PWD
for dir in "$PWD" "$PWD/.." "$PWD/../.."; do
  if [ -f "$dir/CMakeCache.txt" ]; then WINEPREFIX="$dir/wine-prefix" build=$(cd "$dir" && pwd); break; fi
done
bin="Z:$build/bin"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPATH="${bin//\//\\}"
unset DISPLAY WAYLAND_DISPLAY
# The desktop tests' display and sound file (scripts/wine-desktop.sh), in a
# prefix of its own: Wine's desktop process is shared by a prefix's programs
# and keeps the display it started with.
if [ -n "${KORALE_WINE_DISPLAY_FILE:-}" ] && [ -s "$KORALE_WINE_DISPLAY_FILE" ]; then
  DISPLAY=$(cat "$KORALE_WINE_DISPLAY_FILE") WINEPREFIX="$WINEPREFIX-desktop"
  ALSA_CONFIG_PATH=$(dirname "$KORALE_WINE_DISPLAY_FILE")/asound.conf
  export DISPLAY ALSA_CONFIG_PATH
fi
# Wine's server and its own services (started with the first program of a
# prefix) outlive that program and keep its output open, so CTest would wait
# for them long after the test ended. They are started here instead, with
# their output elsewhere, and kept 30 s for the next program.
mkdir -p "$WINEPREFIX"
# (They must not inherit the lock either.)
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init 9>&- || true
    # A program that crashes ends with its code, and no debugger's console
    # window opens over the windows under test.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f 9>&- || true
  elif wineserver -p30 9>&-; then
    wine wineboot 9>&- || true
  fi
  wineserver -p30 9>&- || true
) 9>"$WINEPREFIX.lock" </dev/null >/dev/null 2>&1
exec wine "$@"
