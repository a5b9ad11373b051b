#!/usr/bin/env bash
# Lance Veskor sur le poste de démonstration intégré, avec le service d'accueil des rapports du
# support.
#   scripts/demo.sh
# Installe ce qui manque, construit, démarre le service d'accueil (une base PostgreSQL jetable et
# veskor-accueil sur https://127.0.0.1:8443, scripts/accueil-essai.sh) avec le compte « support »,
# assemble le poste (scripts/poste-demo.sh) dont le serveur d'envoi est ce service, y fait un
# diagnostic sans fenêtre et l'envoie au service par curl, puis ouvre la fenêtre principale ; sans
# écran, dit où sont le rapport et le guichet et les garde jusqu'à Entrée.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build"

"$racine/scripts/installer-dependances.sh"
"$racine/scripts/construire.sh" "$construction"

poste=$(mktemp -d "${TMPDIR:-/tmp}/veskor-demo.XXXXXX")
accueil="$poste/accueil"
arrete() {
  [ ! -x "$poste/arreter.sh" ] || "$poste/arreter.sh"
  "$racine/scripts/accueil-essai.sh" arrete "$accueil" > /dev/null 2>&1 || true
}
trap arrete EXIT

# Le service d'accueil : le port 8443 s'il est libre, sinon un autre.
if ! "$racine/scripts/accueil-essai.sh" demarre "$accueil" --construction "$construction" --port 8443 > /dev/null 2>&1; then
  "$racine/scripts/accueil-essai.sh" arrete "$accueil" > /dev/null 2>&1 || true
  rm -rf "$accueil"
  "$racine/scripts/accueil-essai.sh" demarre "$accueil" --construction "$construction" > /dev/null
fi
# shellcheck source=/dev/null
source "$accueil/environnement.sh"
compte=support
motDePasse=guichet-demo-2026
"$construction/accueil/veskor-accueil" --config "$VESKOR_ACCUEIL_CONFIG" compte-ajoute "$compte" <<< "$motDePasse" > /dev/null

VESKOR_DEMO_SERVEUR_ENVOI="$VESKOR_ACCUEIL_URL" VESKOR_DEMO_AUTORITE_ENVOI="$VESKOR_ACCUEIL_AC" \
  "$racine/scripts/poste-demo.sh" "$poste" "$construction"
# shellcheck source=/dev/null
source "$poste/environnement.sh"

# Un diagnostic sans fenêtre, envoyé au service comme un poste l'envoie : rapport.xml et son JSON.
rapports="$poste/rapports"
code=0
"$construction/src/veskor-rapport" --sortie "$rapports" --json "$rapports/rapport.json" > "$rapports.sortie" 2>&1 || code=$?
/usr/bin/python3 - "$rapports" <<'PYTHON'
import json, sys, uuid
dossier = sys.argv[1]
with open(dossier + "/rapport.xml", encoding="iso-8859-1") as f:
    xml = f.read()
with open(dossier + "/rapport.json", encoding="utf-8") as f:
    resume = json.load(f)
envoi = {"id": str(uuid.uuid4()), "poste": resume["systeme"]["guid"], "ticket": "DEMO-0001",
         "commentaire": "Rapport de la démonstration, envoyé par curl.", "version": resume["version"],
         "rapport": xml, "resume": resume}
with open(dossier + "/envoi.json", "w", encoding="utf-8") as f:
    json.dump(envoi, f, ensure_ascii=False)
PYTHON
envoyer=(curl -sS --cacert "$VESKOR_ACCUEIL_AC" -H "Content-Type: application/json"
         --data-binary "@$rapports/envoi.json" "$VESKOR_ACCUEIL_URL/api/v1/rapports")
reponse=$("${envoyer[@]}")
recu=$(sed -n 's/.*"recu":"\([^"]*\)".*/\1/p' <<< "$reponse")

echo
echo "Guichet du support : $VESKOR_ACCUEIL_URL/  (compte « $compte », mot de passe « $motDePasse »)"
echo "  son certificat est signé par l'autorité d'essai de la démonstration : $VESKOR_ACCUEIL_AC"
if [ -n "$recu" ]; then
  echo "  rapport de ce poste reçu sous le numéro $recu : $VESKOR_ACCUEIL_URL/rapports/$recu"
else
  echo "  envoi du rapport refusé : $reponse"
fi
echo "  le renvoyer (même id, le même reçu) : $(printf '%q ' "${envoyer[@]}")"
echo "Rapport HTML : $rapports/rapport.html"
echo "Trace        : $LOCALAPPDATA/ombrelis/veskor/log/traceVeskor.txt"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$construction/src/veskor"
else
  echo "Pas d'écran : diagnostic sans fenêtre (code $code)."
  if [ -t 0 ]; then
    read -r -p "Entrée pour arrêter le poste et le guichet… " _
  fi
  exit "$code"
fi
