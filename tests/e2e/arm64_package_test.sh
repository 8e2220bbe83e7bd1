#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the arm64 build, as for a Raspberry Pi: made by CPack
# for arm64, with the programs, their data and the libraries they link among
# its dependencies, and nothing lintian would say of it.
#   arm64_package_test.sh CPACK BUILD_DIR
set -eu
cpack=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/parlume-arm64-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/parlume_*_arm64.deb 2>/dev/null) || fail "no arm64 package: $(ls "$work")"
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "architecture $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libssl3 libtinfo6 zlib1g libsqlite3-0 libespeak-ng1; do
  case $depends in *"$library"*) ;; *) fail "$library is not among the dependencies: $depends" ;; esac
done
dpkg-deb -x "$deb" "$work/root"
for program in parlume parlume-tool; do
  # The ELF header's machine field: 183 is aarch64.
  [ "$(od -An -j18 -N2 -tu2 "$work/root/usr/bin/$program" | tr -d ' ')" = 183 ] || fail "$program is not an arm64 program"
done
[ -f "$work/root/usr/share/korale/som/parlume/PLINIC.wav" ] || fail "the voice pack is missing"
hints=$(lintian "$deb" 2>&1 | grep -v 'root privileges' || true)
[ -z "$hints" ] || fail "lintian: $hints"
echo "ok: $(basename "$deb")"
