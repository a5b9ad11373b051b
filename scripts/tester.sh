#!/usr/bin/env bash
# Installe ce qui manque, construit, puis lance tous les tests (pairs réels compris).
#   scripts/tester.sh [répertoire de construction]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=${1:-"$racine/build"}

"$racine/scripts/installer-dependances.sh"
"$racine/scripts/construire.sh" "$construction"

cd "$construction"
# Dans ses propres espaces de noms : ports fixes, pcscd et processus comptés à elle seule.
"$racine/scripts/isole.sh" ctest --output-on-failure -j "$(nproc)" --timeout 600

# La couche plateforme pour Windows, construite avec MinGW-w64 et éprouvée sous Wine.
"$racine/scripts/tester-windows.sh"
