#!/usr/bin/env bash
# Refait les captures de docs/captures : la fenêtre principale après le diagnostic d'un poste complet,
# le mode avancé et la fenêtre de mise à jour, avec les polices par défaut de Debian, à 96 et à
# 120 ppp (le 125 % de Windows). Ce sont celles des tests TestPolices96 et TestPolices120, qui
# vérifient en même temps qu'aucun texte n'y est coupé.
#   scripts/captures.sh [répertoire de construction]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=${1:-"$racine/build"}
"$racine/scripts/construire.sh" "$construction"
"$racine/scripts/isole.sh" ctest --test-dir "$construction" -R '^TestPolices' --output-on-failure
for nom in fenetre-principale mode-avance mise-a-jour-confirmation mise-a-jour; do
  for ppp in 96 120; do
    cp "$construction/captures/$nom-${ppp}dpi.png" "$racine/docs/captures/"
  done
done
ls -l "$racine/docs/captures"
