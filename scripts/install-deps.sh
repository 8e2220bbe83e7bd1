#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Parlume needs to build, run and test, only those
# that are missing. Runs apt-get update at most once. Safe to run again.
set -euo pipefail

packages=(
  # toolchain and test libraries
  build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # the compiler cache test.sh builds through: a second run, or a fresh clone,
  # compiles only what changed
  ccache
  # libraries the program links
  libssl-dev zlib1g-dev libsqlite3-dev libncurses-dev libsdl2-dev libsdl2-ttf-dev libfontconfig-dev
  libespeak-ng-dev espeak-ng-data espeak-ng libspeechd-dev
  # the desktop's speech service, for the external engines of SERVFALA types 5 and 54
  speech-dispatcher speech-dispatcher-espeak-ng
  # fonts for the window view, the talking browser, desktop handlers
  fonts-dejavu-core lynx xdg-utils
  # test and measurement tools: terminal and window views, certificates,
  # the peer programs benchmarks compare with, the Portuguese word list
  tmux xvfb x11-apps imagemagick openssl curl libcurl4-openssl-dev libxml2-dev wbrazilian
  # the feed benchmark's other XML parsers and whole-process peer, the
  # profiler and the peak-memory measure
  libexpat1-dev libpugixml-dev libxml2-utils linux-perf time
  # keys and mouse for the window view under Xvfb; the terminal view's X clipboard
  xdotool xclip x11-utils
  # the package test: building the .deb, checking it with lintian, its desktop
  # entry and manual pages
  dpkg-dev desktop-file-utils groff-base man-db lintian
  # the user's guide as a web page, made from LEIA-ME.md
  cmark
  # the fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-dev
)
# The Windows and arm64 cross builds and the runners of their unit tests
# (PARLUME_CROSS=0 leaves them out, as test.sh does then): GoogleTest's source
# is built with each cross compiler; the arm64 build links arm64 libraries
# (multiarch), and its tests run on the multiarch C and C++ run-time libraries
# (libc6:arm64 comes with the -dev packages, libstdc++6:arm64 is named) with
# the arm64 speech libraries that speech output opens at first use;
# gdb-multiarch debugs arm64 tests through qemu's gdb stub. The Windows
# packages: makensis for the installer, unzip for the package tests, python3's
# web server for the channel of the Windows reading journey, osslsigncode for
# signing them.
cross=0
if [ "${PARLUME_CROSS:-1}" = 1 ]; then
  cross=1
  packages+=(googletest g++-mingw-w64-x86-64-posix wine wine64 g++-aarch64-linux-gnu qemu-user gdb-multiarch
             libz-mingw-w64-dev libssl-dev:arm64 libncurses-dev:arm64 zlib1g-dev:arm64
             libsqlite3-dev:arm64 libespeak-ng1:arm64 espeak-ng-data:arm64 libspeechd2:arm64
             libstdc++6:arm64 nsis unzip python3 osslsigncode)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Parlume needs these Debian packages; please install them as root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ $cross = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
