/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The arm64 cross build compiles the window view and SDL sound against the
   build machine's SDL headers (the library is opened at first use, so only its
   function types matter); SDL's configuration header lives in the build
   machine's architecture folder, and a 64-bit little-endian glibc system has
   the same one but for the x86 intrinsics header. */
#include </usr/include/x86_64-linux-gnu/SDL2/_real_SDL_config.h>
#undef HAVE_IMMINTRIN_H
