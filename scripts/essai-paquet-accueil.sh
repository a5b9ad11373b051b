#!/usr/bin/env bash
# L'essai du paquet Debian du service d'accueil : fait par CPack (scripts/paquet-accueil.sh), lu par
# dpkg-deb (champs, fichiers, scripts du mainteneur), ses unités systemd vérifiées par
# systemd-analyze, puis le programme du paquet lancé pour de vrai sur une base jetable
# (scripts/accueil-essai.sh) : il reçoit un rapport et le garde.
#   scripts/essai-paquet-accueil.sh [répertoire de construction]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$(realpath -m "${1:-"$racine/build"}")
essai=$(mktemp -d "${TMPDIR:-/tmp}/veskor-paquet-accueil.XXXXXX")
trap '"$racine/scripts/accueil-essai.sh" arrete "$essai/service" > /dev/null 2>&1 || true; rm -rf "$essai"' EXIT

echec() { echo "ÉCHEC : $*" >&2; exit 1; }

paquet=$("$racine/scripts/paquet-accueil.sh" "$construction" | tail -1)
[ -f "$paquet" ] || echec "pas de paquet"
case $(basename "$paquet") in
  veskor-accueil_1.32.02_*.deb) ;;
  *) echec "nom du paquet inattendu : $(basename "$paquet")" ;;
esac

champ() { dpkg-deb -f "$paquet" "$1"; }
[ "$(champ Package)" = veskor-accueil ] || echec "Package : $(champ Package)"
[ "$(champ Version)" = 1.32.02 ] || echec "Version : $(champ Version)"
depends=$(champ Depends)
for d in adduser libpqxx-6.4 libsodium23 libqt5core5a libqt5xml5 libxslt1.1 libcpp-httplib0.11; do
  grep -q "$d" <<< "$depends" || echec "Depends sans $d : $depends"
done
grep -q "postgresql" <<< "$(champ Recommends)" || echec "Recommends sans postgresql"

contenu=$(dpkg-deb -c "$paquet" | awk '{print $1 " " $NF}')
for f in ./usr/bin/veskor-accueil ./usr/lib/systemd/system/veskor-accueil.service \
         ./usr/lib/systemd/system/veskor-accueil-conservation.service \
         ./usr/lib/systemd/system/veskor-accueil-conservation.timer \
         ./usr/share/doc/veskor-accueil/accueil.ini.exemple ./usr/share/doc/veskor-accueil/README; do
  grep -q " $f\$" <<< "$contenu" || echec "$f manque dans le paquet"
done
grep -q "^-rwxr-xr-x ./usr/bin/veskor-accueil\$" <<< "$contenu" || echec "droits du programme : $contenu"

mkdir -p "$essai/controle" "$essai/racine"
dpkg-deb -e "$paquet" "$essai/controle"
for s in postinst prerm postrm; do
  [ -x "$essai/controle/$s" ] || echec "script $s absent ou non exécutable"
  sh -n "$essai/controle/$s" || echec "script $s mal écrit"
done
grep -q "adduser --system" "$essai/controle/postinst" || echec "postinst ne crée pas l'utilisateur du service"

dpkg-deb -x "$paquet" "$essai/racine"
programme="$essai/racine/usr/bin/veskor-accueil"
file "$programme" | grep -q ", stripped" || echec "programme du paquet avec ses symboles de débogage"
[ "$("$programme" --version)" = "veskor-accueil 1.32.02" ] || echec "--version"

# Les unités, avec le programme du paquet à la place de /usr/bin.
for u in veskor-accueil.service veskor-accueil-conservation.service veskor-accueil-conservation.timer; do
  sed "s|/usr/bin/veskor-accueil|$programme|" "$essai/racine/usr/lib/systemd/system/$u" > "$essai/$u"
done
command -v systemd-analyze > /dev/null || echec "systemd-analyze manque (scripts/installer-dependances.sh)"
sortie=$(cd "$essai" && systemd-analyze verify --man=no ./veskor-accueil.service \
         ./veskor-accueil-conservation.service ./veskor-accueil-conservation.timer 2>&1) ||
  echec "systemd-analyze verify : $sortie"
[ -z "$sortie" ] || echec "systemd-analyze verify : $sortie"

# Le programme du paquet sert pour de vrai : une base jetable, un rapport reçu et gardé.
"$racine/scripts/accueil-essai.sh" demarre "$essai/service" --construction "$construction" --sans-service > /dev/null
"$programme" --config "$essai/service/accueil.ini" < /dev/null > "$essai/service/paquet.journal" 2>&1 &
echo $! > "$essai/service/paquet.pid"
url=""
for _ in $(seq 300); do
  url=$(sed -n 's/.*écoute sur \(https:\/\/[^ ]*\).*/\1/p' "$essai/service/paquet.journal")
  [ -z "$url" ] || break
  kill -0 "$(cat "$essai/service/paquet.pid")" 2> /dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { cat "$essai/service/paquet.journal" >&2; echec "le programme du paquet ne démarre pas"; }
"$construction/tests/outils/fabrique-envoi" --poste poste-du-paquet --ticket INC-PAQUET \
  --anomalie "Le logiciel Zerna n'est pas correctement installé." > "$essai/envoi.json"
reponse=$(curl -sS --cacert "$essai/service/ac.pem" -H "Content-Type: application/json" \
  --data-binary "@$essai/envoi.json" -w '\n%{http_code}' "$url/api/v1/rapports")
[ "$(tail -1 <<< "$reponse")" = 201 ] || echec "réception : $reponse"
grep -Eq '"recu":"R-[0-9]{4}-[0-9]{6}"' <<< "$reponse" || echec "reçu : $reponse"
[ "$("$racine/scripts/accueil-essai.sh" sql "$essai/service" "SELECT ticket FROM rapports")" = INC-PAQUET ] ||
  echec "rapport non gardé"
echo "Paquet $(basename "$paquet") : champs, fichiers, scripts, unités et programme vérifiés."
