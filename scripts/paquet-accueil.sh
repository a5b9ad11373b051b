#!/usr/bin/env bash
# Le paquet Debian du service d'accueil des rapports, fait par CPack depuis une construction :
#   scripts/paquet-accueil.sh [répertoire de construction]
# Écrit <construction>/paquets/veskor-accueil_<version>_<architecture>.deb et son chemin.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$(realpath -m "${1:-"$racine/build"}")
[ -f "$construction/CPackConfig.cmake" ] ||
  { echo "paquet-accueil : $construction n'est pas configuré (scripts/construire.sh)" >&2; exit 1; }
cmake --build "$construction" --target veskor-accueil
rm -f "$construction"/paquets/veskor-accueil_*.deb
(cd "$construction" && cpack -G DEB --config CPackConfig.cmake > "$construction/paquets.journal" 2>&1) ||
  { cat "$construction/paquets.journal" >&2; echo "paquet-accueil : cpack a échoué" >&2; exit 1; }
ls "$construction"/paquets/veskor-accueil_*.deb
