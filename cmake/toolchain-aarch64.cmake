# SPDX-License-Identifier: GPL-3.0-or-later
# Linux on arm64 with Debian's cross compiler and the arm64 libraries of Debian
# multiarch (/usr/lib/aarch64-linux-gnu); test programs run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Test programs run on the multiarch run-time libraries alone, without "-L":
# the dynamic loader and libc share private data and must come from one glibc
# build, and under "-L /usr/aarch64-linux-gnu" the loader came from the cross
# package but libc from multiarch (the first thread started then spun forever).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config and the library search see the arm64 libraries, never the build
# machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
