#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows programs as a user gets them, each run under Wine in a fresh
# prefix of its own (a new user's profile, nothing left from other runs):
#   program BUILD_DIR       parlume.exe from the build tree
#   zip PACKAGE_DIR         the portable ZIP unpacked and started
#   installer PACKAGE_DIR   the installer run with /S, the program started from
#                           the installed folder, the uninstaller run with /S
# Each start is on the headless view with ESC as the only key, in a directory
# of its own; the program must find its data beside itself and greet the user.
set -eu
what=$1
from=$(cd "$2" && pwd)

work=$(mktemp -d /tmp/parlume-windows-XXXXXX)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY KORALE_ROOT
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
wine wineboot --init >/dev/null 2>&1
profile="$WINEPREFIX/drive_c/users/$(id -un)"
roaming="$profile/AppData/Roaming"
local_appdata="$profile/AppData/Local"

# A Unix path as Wine's programs see it: on drive Z:, with backslashes.
windows_path() {
  printf 'Z:%s' "$1" | tr / '\\'
}

# Line $1 of file $2.
line() {
  sed -n "$1p" "$2"
}

# Starts the parlume.exe at $1 and checks what the user sees and hears.
expect_greeting() {
  run="$work/run"
  rm -rf "$run"
  mkdir -p "$run"
  printf '<ESC>' >"$run/keys"
  code=0
  (cd "$run" && KORALE_VIEW=headless KORALE_AUDIO=null KORALE_KEYS="$(windows_path "$run/keys")" \
    KORALE_SCREEN="$(windows_path "$run/screen")" KORALE_TRACE="$(windows_path "$run/trace")" \
    wine "$1" >"$run/log" 2>&1) || code=$?
  [ "$code" = 0 ] || fail "$1 ended with code $code: $(cat "$run/log")"
  [ -f "$run/screen" ] || fail "$1 left no screen"
  # Windows text files end their lines with CR LF.
  for file in screen trace; do tr -d '\r' <"$run/$file" >"$run/$file.unix"; done
  [ "$(line 1 "$run/screen.unix")" = "Parlume - versão 1.1" ] || fail "greeting: $(line 1 "$run/screen.unix")"
  # The first start copies the starter index from the program's data.
  [ "$(line 3 "$run/screen.unix")" = "Criei seu índice de canais com uma seleção inicial de notícias." ] ||
    fail "no starter index: $(line 3 "$run/screen.unix")"
  [ "$(line 5 "$run/screen.unix")" = "Qual sua opção?" ] || fail "prompt: $(line 5 "$run/screen.unix")"
  [ "$(line 7 "$run/screen.unix")" = "Fim do processamento." ] || fail "goodbye: $(line 7 "$run/screen.unix")"
  # The recordings play only when the voice pack beside the program was found.
  grep -qx "play PLINIC" "$run/trace.unix" || fail "the greeting's recording was not found beside $1"
  grep -qx "play PLFIM" "$run/trace.unix" || fail "the goodbye's recording was not found beside $1"
}

# The one package of kind $1 (zip, exe) in the package directory.
package() {
  found=$(ls "$from"/Parlume-1.1-win64."$1" 2>/dev/null) || fail "no .$1 package in $from"
  printf '%s' "$found"
}

case $what in
program)
  # A window program: no empty console window opens beside it.
  x86_64-w64-mingw32-objdump -p "$from/bin/parlume.exe" | grep -q 'Subsystem.*Windows GUI' ||
    fail "parlume.exe is a console program"
  expect_greeting "$from/bin/parlume.exe"
  # Not a portable copy: the index is the user's, in %APPDATA%\KORALE.
  [ -f "$roaming/KORALE/parlume.ini" ] || fail "no index in %APPDATA%\\KORALE"
  [ ! -e "$from/dados" ] || fail "the build tree got a portable folder"
  ;;
zip)
  # Folder names with a blank and a letter outside ASCII, as a pen drive's may
  # have: the program's paths must reach Windows whole.
  unpacked="$work/Pen drive/Notícias"
  mkdir -p "$unpacked"
  unzip -q "$(package zip)" -d "$unpacked"
  copy="$unpacked/Parlume-1.1-win64"
  [ -f "$copy/bin/portatil.txt" ] || fail "the ZIP has no portable marker"
  [ "$(ls "$copy/bin" | sort | tr '\n' ' ')" = "libespeak-ng.dll parlume-tool.exe parlume.exe portatil.txt " ] ||
    fail "bin holds: $(ls "$copy/bin")"
  [ ! -e "$copy/share/korale/som/.voicepack" ] || fail "the build's bookkeeping is in the ZIP"
  expect_greeting "$copy/bin/parlume.exe"
  # The tool reads the translator's rules from the same data.
  wine "$copy/bin/parlume-tool.exe" phonemes "boa tarde" >"$work/tool.log" 2>&1 ||
    fail "parlume-tool.exe: $(cat "$work/tool.log")"
  # The index lives in the copy and nothing in the user's profile.
  [ -f "$copy/dados/parlume.ini" ] || fail "no index in the portable folder dados"
  [ ! -e "$roaming/KORALE" ] && [ ! -e "$local_appdata/KORALE" ] || fail "a portable copy wrote to the profile"
  ;;
installer)
  installed="$local_appdata/Programs/Parlume"
  menu="$roaming/Microsoft/Windows/Start Menu/Programs/Parlume"
  key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Parlume'
  wine "$(package exe)" /S
  wineserver -w
  [ -f "$installed/bin/parlume.exe" ] || fail "nothing installed in %LOCALAPPDATA%\\Programs\\Parlume"
  [ ! -e "$installed/bin/portatil.txt" ] || fail "the installed program is a portable copy"
  [ -f "$menu/Parlume.lnk" ] || fail "no Start menu entry"
  grep -q "^\\[$key\\]" "$WINEPREFIX/user.reg" || fail "no uninstall entry in HKCU"
  grep -q "\"QuietUninstallString\"=.*Desinstalar.exe.* /S" "$WINEPREFIX/user.reg" || fail "no silent uninstall entry"
  if grep -q "^\\[$key\\]" "$WINEPREFIX/system.reg"; then fail "an uninstall entry for every user"; fi
  expect_greeting "$installed/bin/parlume.exe"
  [ -f "$roaming/KORALE/parlume.ini" ] || fail "no index in %APPDATA%\\KORALE"
  wine "$installed/Desinstalar.exe" /S
  # The uninstaller runs from a copy of itself that it starts and leaves.
  wineserver -w
  [ ! -e "$installed" ] || fail "left after uninstalling: $(cd "$installed" && find . | head)"
  [ ! -e "$menu" ] || fail "the Start menu entry is left"
  if grep -q "^\\[$key\\]" "$WINEPREFIX/user.reg"; then fail "the uninstall entry is left"; fi
  # The user's own index and settings stay.
  [ -f "$roaming/KORALE/parlume.ini" ] || fail "uninstalling removed the user's index"
  ;;
*)
  fail "unknown test $what"
  ;;
esac
echo "ok: $what"
