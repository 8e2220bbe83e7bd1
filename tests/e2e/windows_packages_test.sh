#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows programs as a user gets them, each run under Wine in a fresh
# prefix of its own (a new user's profile, nothing left from other runs):
#   program BUILD_DIR       parlume.exe from the build tree
#   zip PACKAGE_DIR         the portable ZIP unpacked and started
#   installer PACKAGE_DIR   the installer run with /S, the program started from
#                           the installed folder, the uninstaller run with /S
#   browser BUILD_DIR       ENTER on an item with NAVEGADOR empty opens the
#                           page with the browser registered for web addresses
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

# DLLs every Windows has in its system folder, from 7 on; a DLL that Wine
# supplies but Windows lacks (zlib1.dll, libstdc++-6.dll, libwinpthread-1.dll)
# would let the program start here and nowhere else.
windows_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll gdi32.dll imm32.dll kernel32.dll "
windows_dlls="$windows_dlls msvcrt.dll ole32.dll oleaut32.dll rpcrt4.dll secur32.dll shell32.dll shlwapi.dll "
windows_dlls="$windows_dlls user32.dll uxtheme.dll version.dll winmm.dll ws2_32.dll "

# Each program and library in the tree at $1 imports only Windows' own DLLs
# and those shipped beside it.
check_imports() {
  find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) | while IFS= read -r file; do
    beside=$(dirname "$file")
    x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | while IFS= read -r dll; do
      lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
      case $windows_dlls in *" $lower "*) continue ;; esac
      [ -n "$(find "$beside" -maxdepth 1 -iname "$dll")" ] && continue
      fail "${file#"$1"/} imports $dll, which Windows does not have and is not beside it"
    done
  done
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
  check_imports "$copy"
  [ -f "$copy/LEIA-ME.html" ] || fail "the ZIP has no guide a browser opens"
  expect_greeting "$copy/bin/parlume.exe"
  # The tool reads the translator's rules from the same data.
  wine "$copy/bin/parlume-tool.exe" phonemes "boa tarde" >"$work/tool.log" 2>&1 ||
    fail "parlume-tool.exe: $(cat "$work/tool.log")"
  # An accented argument reaches the tool whole from Windows' command line,
  # and its output into a pipe is UTF-8.
  LC_ALL=C.UTF-8 wine "$copy/bin/parlume-tool.exe" url 'http://exemplo.com.br/notícias#seção' >"$work/url.log" 2>&1
  tr -d '\r' <"$work/url.log" | grep -qx 'fragment: seção' || fail "the tool's accents: $(cat "$work/url.log")"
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
  check_imports "$installed"
  [ -f "$menu/Parlume.lnk" ] || fail "no Start menu entry"
  [ -f "$menu/Guia do Parlume.lnk" ] && [ -f "$installed/LEIA-ME.html" ] || fail "no guide in the Start menu"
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
browser)
  # A channel on a loopback web server, and a stand-in for the registered
  # browser that writes down the address the shell gave it.
  site="$work/site"
  mkdir -p "$site" "$roaming/KORALE"
  cat >"$site/feed.xml" <<'FEED'
<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Serra</title><link>http://serra.example/</link>
<item><title>Feira de inverno</title><link>http://serra.example/feira?dia=1&amp;hora=2</link></item>
</channel></rss>
FEED
  python3 -u -m http.server --bind 127.0.0.1 --directory "$site" 0 >"$work/server.log" 2>&1 &
  server=$!
  trap 'kill $server 2>/dev/null; cleanup' EXIT
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || fail "the web server did not start: $(cat "$work/server.log")"
  printf '[Serra]\r\nNoticias=http://127.0.0.1:%s/feed.xml\r\n' "$port" >"$roaming/KORALE/parlume.ini"
  cat >"$work/browser.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Classes\http\shell\open\command]
@="C:\\windows\\system32\\cmd.exe /c echo \"%1\">C:\\aberto.txt"
REG
  wine regedit /S "$(windows_path "$work/browser.reg")"
  run="$work/run"
  mkdir -p "$run"
  printf 'N<ENTER><ENTER><ENTER>' >"$run/keys"
  (cd "$run" && KORALE_VIEW=headless KORALE_AUDIO=null KORALE_KEYS="$(windows_path "$run/keys")" \
    KORALE_SCREEN="$(windows_path "$run/screen")" KORALE_TRACE="$(windows_path "$run/trace")" \
    wine "$from/bin/parlume.exe" >"$run/log" 2>&1) || fail "parlume.exe ended badly: $(cat "$run/log")"
  wineserver -w
  tr -d '\r' <"$run/trace" >"$run/trace.unix"
  grep -qx 'run open http://serra.example/feira?dia=1&hora=2' "$run/trace.unix" ||
    fail "the registered browser was not started: $(grep '^run' "$run/trace.unix")"
  grep -qx 'play PLABNAV' "$run/trace.unix" || fail "not told the browser is opening"
  if grep -q '^run .*lynx' "$run/trace.unix"; then fail "lynx was started"; fi
  if grep -q 'PLERRNAV' "$run/trace.unix"; then fail "heard \"Erro ao chamar o navegador\""; fi
  opened=$(tr -d '\r"' <"$WINEPREFIX/drive_c/aberto.txt" 2>/dev/null | sed 's/ *$//')
  [ "$opened" = 'http://serra.example/feira?dia=1&hora=2' ] || fail "the browser got: $opened"
  ;;
*)
  fail "unknown test $what"
  ;;
esac
echo "ok: $what"
