#!/usr/bin/env bash
# Refait docs/captures/rapport-navigateur.png : le rapport HTML de veskor-rapport sur le poste de
# démonstration, vu par Chromium sans écran, après deux diagnostics entre lesquels la bibliothèque
# cliente de Zerna a été retirée (la section des changements a donc de quoi montrer).
#   scripts/capture-rapport.sh [répertoire de construction]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$(realpath -m "${1:-$racine/build}")
# Chromium ne sert qu'à cette capture : il n'est installé qu'ici, pas avec ce que demandent les tests.
if ! command -v chromium > /dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y --no-install-recommends chromium
fi
"$racine/scripts/construire.sh" "$construction"

poste=$(mktemp -d "${TMPDIR:-/tmp}/veskor-capture.XXXXXX")
# Isolé : les serveurs du poste de démonstration prennent des ports fixes.
"$racine/scripts/isole.sh" bash -c '
  set -euo pipefail
  racine=$1 construction=$2 poste=$3
  "$racine/scripts/poste-demo.sh" "$poste" "$construction" > "$poste/poste-demo.log"
  trap "\"$poste/arreter.sh\"" EXIT
  source "$poste/environnement.sh"
  "$construction/src/veskor-rapport" --sortie "$poste/premier" > /dev/null || true
  client=$(find "$poste" -name zerclw32.dll -print -quit)
  mv "$client" "$client.retire"
  "$construction/src/veskor-rapport" --sortie "$poste/second" --json "$poste/second/rapport.json" || true
' capture "$racine" "$construction" "$poste"

# Chromium refuse de tourner en root avec son bac à sable.
bac=()
[ "$(id -u)" -ne 0 ] || bac=(--no-sandbox)
chromium --headless "${bac[@]}" --disable-gpu --hide-scrollbars --window-size=1100,1500 \
  --screenshot="$racine/docs/captures/rapport-navigateur.png" "file://$poste/second/rapport.html" 2> "$poste/chromium.log"
echo "Capture : $racine/docs/captures/rapport-navigateur.png (rapport : $poste/second/rapport.html)"
