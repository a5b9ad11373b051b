#!/usr/bin/env bash
# Construit le projet : scripts/construire.sh [répertoire de construction] [options CMake...]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=${1:-"$racine/build"}
shift || true
export CCACHE_BASEDIR="$racine"
export CCACHE_NOHASHDIR=true
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/ccache"}
if [ ! -f "$construction/build.ninja" ]; then
  cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKOR_WERROR=ON "$@"
elif [ $# -gt 0 ]; then
  cmake -S "$racine" -B "$construction" "$@"
fi
cmake --build "$construction" -j "$(nproc)"
