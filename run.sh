#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds and starts Parlume. On its first start the
# program makes your directory and copies the starter index there itself.
set -euo pipefail
cd "$(dirname "$0")"
# Running needs no cross compilers.
PARLUME_CROSS=0 scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec build/bin/parlume
