#!/usr/bin/env bash
# Redessine les images de ressources/images avec outils/dessine_ressources.cpp.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -fPIC -O1 "$racine/outils/dessine_ressources.cpp" -o "$tmp/dessine" \
  $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$tmp/dessine" "$racine/ressources/images"
ls -l "$racine/ressources/images"
