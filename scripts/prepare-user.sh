#!/usr/bin/env bash
# Prepares the user's directory: it is created when missing, and the starter
# index is copied there on first run. An existing index is never touched.
set -euo pipefail
share=${1:?usage: prepare-user.sh SHARE_DIR}
dir="${XDG_CONFIG_HOME:-$HOME/.config}/korale"
mkdir -p "$dir"
if [ ! -e "$dir/parlume.ini" ] && [ -f "$share/parlume.ini" ]; then
  cp "$share/parlume.ini" "$dir/parlume.ini"
  echo "Índice inicial copiado para $dir/parlume.ini"
fi
