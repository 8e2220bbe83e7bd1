#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages signed with a code-signing certificate made here:
# every program and library in the ZIP, and the installer, carry a signature
# that osslsigncode verifies against that certificate; a key that is no file
# stops the packaging with a message that names it.
#   windows_signing_test.sh CPACK BUILD_DIR
set -eu
cpack=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/parlume-signing-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Parlume Teste" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/packages" \
  -D CPACK_PARLUME_SIGN_CERT="$work/cert.pem" -D CPACK_PARLUME_SIGN_KEY="$work/key.pem" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"

verify() {
  osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1 ||
    fail "${1#"$work"/} is not signed: $(cat "$work/verify.log")"
}
unzip -q "$work/packages"/Parlume-*-win64.zip -d "$work/zip"
signed=0
for file in $(find "$work/zip" -type f \( -name '*.exe' -o -name '*.dll' \)); do
  verify "$file"
  signed=$((signed + 1))
done
[ "$signed" -ge 3 ] || fail "only $signed programs and libraries in the ZIP"
verify "$(ls "$work/packages"/Parlume-*-win64.exe)"

code=0
"$cpack" --config "$build/CPackConfig.cmake" -G ZIP -B "$work/unsigned" \
  -D CPACK_PARLUME_SIGN_CERT="$work/cert.pem" -D CPACK_PARLUME_SIGN_KEY="$work/sem-chave.pem" \
  >"$work/missing.log" 2>&1 || code=$?
[ "$code" != 0 ] || fail "packaging went on with a missing key"
# CMake wraps its messages: the lines are joined before the search.
tr -s ' \n' '  ' <"$work/missing.log" | grep -q 'CPACK_PARLUME_SIGN_KEY names ".*sem-chave.pem", which is no file' ||
  fail "the missing key was not named: $(cat "$work/missing.log")"
echo "ok: $signed files and the installer signed"
