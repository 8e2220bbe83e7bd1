#!/usr/bin/env bash
# Installs what is missing, builds, prepares your directory and starts Parlume.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
scripts/prepare-user.sh build/share/korale
exec build/bin/parlume
