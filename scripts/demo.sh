#!/usr/bin/env bash
# Lance Veskor sur le poste de démonstration intégré.
#   scripts/demo.sh
# Installe ce qui manque, construit, assemble le poste (scripts/poste-demo.sh) et ouvre la fenêtre
# principale ; sans écran, lance le diagnostic sans fenêtre (veskor-rapport) et dit où est le rapport.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build"

"$racine/scripts/installer-dependances.sh"
"$racine/scripts/construire.sh" "$construction"

poste=$(mktemp -d "${TMPDIR:-/tmp}/veskor-demo.XXXXXX")
"$racine/scripts/poste-demo.sh" "$poste" "$construction"
trap '"$poste/arreter.sh"' EXIT
# shellcheck source=/dev/null
source "$poste/environnement.sh"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$construction/src/veskor"
  echo "Trace : $LOCALAPPDATA/ombrelis/veskor/log/traceVeskor.txt"
else
  echo "Pas d'écran : diagnostic sans fenêtre."
  code=0
  "$construction/src/veskor-rapport" --sortie "$poste/rapports" || code=$?
  echo
  echo "Rapport HTML : $poste/rapports/rapport.html"
  echo "Rapport XML  : $poste/rapports/rapport.xml"
  echo "Trace        : $LOCALAPPDATA/ombrelis/veskor/log/traceVeskor.txt"
  exit "$code"
fi
