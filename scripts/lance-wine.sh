#!/usr/bin/env bash
# Lance un programme Windows de la construction sous Wine pour CTest (émulateur de la chaîne
# cmake/mingw-w64-i686.cmake) et rend son code de sortie.
#   scripts/lance-wine.sh <wine> <programme.exe> [arguments...]
#
# Le programme n'écrit pas directement dans le tube de CTest : Wine donne à un programme console
# lancé hors console un conhost.exe sans fenêtre, qui hérite de ses sorties et peut leur survivre
# (de même que le wineserver ou les services qu'il démarre) ; CTest attendrait alors la fin de ce
# processus pour clore le test, jamais venue. Ici, les sorties du programme et de tout ce que Wine
# démarre vont dans un fichier, recopié au fil de l'eau vers CTest par tail, qui s'arrête avec le
# programme ; l'entrée est /dev/null.
set -uo pipefail
wine=${1:?usage : lance-wine.sh <wine> <programme.exe> [arguments...]}
shift
sortie=$(mktemp "${TMPDIR:-/tmp}/lance-wine.XXXXXX")
trap 'rm -f "$sortie"' EXIT
# Aucun autre descripteur hérité ne mène au tube de CTest : seuls 1 et 2 y vont, redirigés ici.
"$wine" "$@" < /dev/null > "$sortie" 2>&1 &
programme=$!
tail -n +1 -s 0.2 -f --pid="$programme" "$sortie" &
suivi=$!
# Arrêté par CTest (délai dépassé), le programme l'est aussi.
trap 'kill "$programme" 2> /dev/null' TERM INT
wait "$programme"
code=$?
wait "$suivi"
exit "$code"
