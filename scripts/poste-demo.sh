#!/usr/bin/env bash
# Assemble un poste de travail Windows 7 de démonstration à partir des stand-ins, et démarre ses
# serveurs (serveur d'accès local TLS, serveur de mise à jour HTTP, pcscd quand il peut tourner).
#
#   scripts/poste-demo.sh <répertoire du poste> [répertoire de construction]
#
# Écrit <poste>/environnement.sh (à sourcer avant de lancer veskor) et <poste>/arreter.sh (arrête
# les serveurs démarrés ici). Le poste lui-même est décrit par tests/outils/postedemo.cpp, sur le
# poste de travail des tests.
set -euo pipefail

racine=$(cd "$(dirname "$0")/.." && pwd)
poste=$(realpath -m "${1:?usage : poste-demo.sh <répertoire> [construction]}")
construction=$(realpath -m "${2:-$racine/build}")

[ -f "$construction/build.ninja" ] || [ -f "$construction/Makefile" ] ||
  { echo "poste-demo : $construction n'est pas configuré (construire d'abord : scripts/construire.sh)" >&2; exit 1; }
if ! sortie=$(cmake --build "$construction" --target poste-demo 2>&1); then
  printf '%s\n' "$sortie" >&2
  echo "poste-demo : l'outil poste-demo ne se construit pas" >&2
  exit 1
fi
VESKOR_CONSTRUCTION="$construction" VESKOR_SOURCES="$racine" exec "$construction/tests/outils/poste-demo" "$poste"
