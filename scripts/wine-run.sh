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
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH="${bin//\//\\}"
unset DISPLAY WAYLAND_DISPLAY
# The desktop tests' display and sound file (scripts/wine-desktop.sh), in a
# prefix of its own: Wine's desktop process is shared by a prefix's programs
# and keeps the display it started with.
if [ -n "${KORALE_WINE_DISPLAY_FILE:-}" ] && [ -s "$KORALE_WINE_DISPLAY_FILE" ]; then
  DISPLAY=$(cat "$KORALE_WINE_DISPLAY_FILE") WINEPREFIX="$WINEPREFIX-desktop"
  ALSA_CONFIG_PATH=$(dirname "$KORALE_WINE_DISPLAY_FILE")/asound.conf
  export DISPLAY ALSA_CONFIG_PATH
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX" wine wineboot --init >/dev/null 2>&1 || true
fi
exec wine "$@"
