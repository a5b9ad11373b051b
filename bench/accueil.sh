#!/usr/bin/env bash
# Mesures du service d'accueil des rapports (veskor-accueil), sur une base PostgreSQL jetable aux
# écritures synchrones (comme en service) :
#   (r) réception : 8 postes envoient en même temps des rapports de la taille de celui du poste de
#       démonstration (gzip, une connexion TLS par envoi) ; débit et latence p99 face à la
#       référence, les mêmes lignes gardées directement par libpq, en paires alternées ; mémoire du
#       service (pic) ;
#   (s) recherche par ticket et par poste (page et API) et page de la flotte, sur 100 000 rapports
#       fabriqués sur un an : p50 et p95.
#
#   bench/accueil.sh [--paires N] [--rapports N]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build"
paires=7
rapports=100000
while [ $# -gt 0 ]; do
  case $1 in
    --paires) paires=$2; shift ;;
    --rapports) rapports=$2; shift ;;
    *) echo "usage : bench/accueil.sh [--paires N] [--rapports N]" >&2; exit 2 ;;
  esac
  shift
done

"$racine/scripts/installer-dependances.sh" > /dev/null
"$racine/scripts/construire.sh" "$construction" > /dev/null
d=$(mktemp -d "${TMPDIR:-/tmp}/veskor-mesures-accueil.XXXXXX")
poste="$d/poste"
arrete() {
  [ ! -x "$poste/arreter.sh" ] || "$poste/arreter.sh" > /dev/null 2>&1 || true
  "$racine/scripts/accueil-essai.sh" arrete "$d/accueil" > /dev/null 2>&1 || true
  rm -rf "$d"
}
trap arrete EXIT
echo "Machine : $(nproc) cœurs, charge $(cut -d' ' -f1-3 /proc/loadavg)"

# Le rapport du poste de démonstration, tel qu'un poste l'envoie.
"$racine/scripts/poste-demo.sh" "$poste" "$construction" > /dev/null
(
  # shellcheck source=/dev/null
  source "$poste/environnement.sh"
  "$construction/src/veskor-rapport" --sortie "$d/rapport" --json "$d/rapport/rapport.json" > /dev/null 2>&1 || true
)
"$poste/arreter.sh" > /dev/null 2>&1 || true
[ -s "$d/rapport/rapport.xml" ] || { echo "accueil.sh : pas de rapport de démonstration" >&2; exit 1; }

"$racine/scripts/accueil-essai.sh" demarre "$d/accueil" --construction "$construction" --durable --debit 1000000 > /dev/null
# shellcheck source=/dev/null
source "$d/accueil/environnement.sh"
mesure="$construction/bench/mesure_accueil"

echo
echo "(r) Réception"
"$mesure" reception --url "$VESKOR_ACCUEIL_URL" --ac "$VESKOR_ACCUEIL_AC" --connexion "$VESKOR_ACCUEIL_BASE" \
  --xml "$d/rapport/rapport.xml" --json "$d/rapport/rapport.json" --envoyeurs 8 --envois 400 --paires "$paires" \
  --pid "$(cat "$d/accueil/accueil.pid")"

echo
echo "(s) Recherche et flotte sur $rapports rapports"
"$mesure" remplit --connexion "$VESKOR_ACCUEIL_BASE" --rapports "$rapports" --postes 5000
programme="$construction/accueil/veskor-accueil"
"$programme" --config "$VESKOR_ACCUEIL_CONFIG" compte-ajoute mesure <<< "mot de passe des mesures" > /dev/null
jeton=$("$programme" --config "$VESKOR_ACCUEIL_CONFIG" jeton-ajoute mesure 2> /dev/null)
"$mesure" recherche --url "$VESKOR_ACCUEIL_URL" --ac "$VESKOR_ACCUEIL_AC" --compte mesure \
  --mot-de-passe "mot de passe des mesures" --jeton "$jeton" --requetes 200 --rapports "$rapports" --postes 5000
echo "MEMOIRE après les recherches : pic $(awk '/VmHWM/ {print $2 " " $3}' "/proc/$(cat "$d/accueil/accueil.pid")/status")"
echo
echo "Charge à la fin : $(cut -d' ' -f1-3 /proc/loadavg)"
