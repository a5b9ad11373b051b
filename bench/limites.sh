#!/usr/bin/env bash
# Mémoire maximale et durée de veskor-rapport (et du téléchargement de la mise à jour) sur le poste
# de démonstration rendu hostile, un cas à la fois : serveur de mise à jour démesuré ou muet,
# veskor.ini et magasin de registre démesurés, clé de registre très profonde, journal de la suite
# qui désigne /dev/zero ou un tube. Chaque cas doit finir dans ses délais, sous 100 Mo.
#
#   bench/limites.sh [répertoire de construction]
#
# À lancer dans un espace réseau privé (scripts/isole.sh bench/limites.sh) : le poste de
# démonstration écoute sur 127.0.0.1:1943.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$(realpath -m "${1:-$racine/build}")
rapport=$(find "$construction/src" -name veskor-rapport -type f | head -1)
telechargement="$construction/tests/maj_programme"
[ -x "$rapport" ] || { echo "veskor-rapport introuvable dans $construction" >&2; exit 2; }

poste=$(mktemp -d "${TMPDIR:-/tmp}/veskor-limites.XXXXXX")
pids=()
nettoie() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -x "$poste/arreter.sh" ] && "$poste/arreter.sh"
  rm -rf "$poste"
}
trap nettoie EXIT
"$racine/scripts/poste-demo.sh" "$poste" "$construction" > /dev/null
# shellcheck source=/dev/null
source "$poste/environnement.sh"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
ini="$ALLUSERSPROFILE/ombrelis/veskor/veskor.ini"
cp "$ini" "$poste/veskor.ini.origine"
cp "$VESKOR_REGISTRE" "$poste/registre.origine"
cp "$WINDIR/halvorn.ini" "$poste/halvorn.origine"

# Un serveur de mise à jour dont le comportement se choisit par le fichier "mode" : version.txt
# valide ("normal"), 1 Gio sans taille annoncée ("geant"), 1 Gio annoncé ("annonce"), ou aucune
# réponse ("muet") ; le paquet fait toujours 1 Gio annoncé.
cat > "$poste/serveur.py" <<'PY'
import http.server, os, sys, time
GIO = 1 << 30
MORCEAU = b"x" * (1 << 20)
mode_fichier = sys.argv[1]
class Gestion(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    def log_message(self, *a):
        pass
    def flot(self, taille, annonce):
        self.send_response(200)
        if annonce:
            self.send_header("Content-Length", str(taille))
        self.end_headers()
        try:
            for _ in range(taille // len(MORCEAU)):
                self.wfile.write(MORCEAU)
        except (BrokenPipeError, ConnectionResetError):
            pass
    def do_GET(self):
        mode = open(mode_fichier).read().strip()
        if self.path.endswith("/version.txt"):
            if mode == "muet":
                time.sleep(3600)
            elif mode == "geant":
                self.flot(GIO, False)
            elif mode == "annonce":
                self.flot(GIO, True)
            else:
                corps = b"1.33.00\r\nVeskor-1.33.00.msi\r\n"
                self.send_response(200)
                self.send_header("Content-Length", str(len(corps)))
                self.end_headers()
                self.wfile.write(corps)
        elif self.path.endswith(".msi"):
            self.flot(GIO, True)
        else:
            self.send_error(404)
http.server.ThreadingHTTPServer.daemon_threads = True
serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gestion)
print(serveur.server_address[1], flush=True)
serveur.serve_forever()
PY
echo normal > "$poste/mode"
python3 -u "$poste/serveur.py" "$poste/mode" > "$poste/serveur.port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$poste/serveur.port" ] && break; sleep 0.1; done
port=$(head -1 "$poste/serveur.port")
sed -i "s|^url=.*|url=http://127.0.0.1:$port/veskor|" "$ini"
cp "$ini" "$poste/veskor.ini.origine"

ligne() { printf '%-46s %8s %8s  %s\n' "$1" "$2" "$3" "$4"; }
# mesure <nom> <commande...> : durée, mémoire maximale et ce que la commande a dit d'utile.
mesure() {
  local nom=$1
  shift
  /usr/bin/time -f "%e %M" -o "$poste/temps" "$@" > "$poste/sortie" 2>&1 || true
  read -r secondes memoire < <(tail -1 "$poste/temps")
  local dit
  dit=$(grep -E "registre|réseau|Mauvais|ne s'ouvre pas|Code|anomalie" "$poste/sortie" | head -2 | tr '\n' ' ' || true)
  ligne "$nom" "$secondes s" "$((memoire / 1024)) Mo" "$dit"
}
restaure() {
  echo normal > "$poste/mode"
  cp "$poste/veskor.ini.origine" "$ini"
  cp "$poste/registre.origine" "$VESKOR_REGISTRE"
  cp "$poste/halvorn.origine" "$WINDIR/halvorn.ini"
}
diagnostic() { mesure "$1" "$rapport" --sortie "$poste/r"; }

ligne "cas" "durée" "mémoire" "sortie de veskor-rapport"
diagnostic "poste de démonstration (référence)"

echo geant > "$poste/mode"
diagnostic "version.txt de 1 Gio, sans taille annoncée"
echo annonce > "$poste/mode"
diagnostic "version.txt de 1 Gio annoncé"
echo muet > "$poste/mode"
diagnostic "serveur muet (délai de 10 s)"
restaure

python3 - "$ini" <<'PY'
import sys
with open(sys.argv[1], "ab") as f:
    bloc = b"; commentaire de remplissage d'un veskor.ini demesure\r\n" * 20000
    for _ in range(50 * 1024 * 1024 // len(bloc) + 1):
        f.write(bloc)
PY
diagnostic "veskor.ini de 50 Mo"
restaure

python3 - "$VESKOR_REGISTRE" <<'PY'
import sys
with open(sys.argv[1], "ab") as f:
    n = 0
    while f.tell() < 56 * 1024 * 1024:
        f.write(("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Remplissage\\Cle%07d]\r\n\"Valeur\"=\"%d\"\r\n" % (n, n)).encode())
        n += 1
PY
diagnostic "magasin .reg de 56 Mo"
restaure

python3 - "$VESKOR_REGISTRE" <<'PY'
import sys
with open(sys.argv[1], "ab") as f:
    f.write(b"\r\n[HKEY_CURRENT_USER" + b"\\a" * 520000 + b"]\r\n\"fond\"=\"1\"\r\n")
PY
diagnostic "magasin .reg, clé de 520 000 niveaux"
restaure

sed -i "s|^fichiertrace=.*nka.log|fichiertrace=/dev/zero|" "$WINDIR/halvorn.ini"
diagnostic "journal de la suite : /dev/zero"
restaure

mkfifo "$TEMP/tube.log"
sed -i "s|^fichiertrace=.*nka.log|fichiertrace=$TEMP/tube.log|" "$WINDIR/halvorn.ini"
diagnostic "journal de la suite : tube nommé"
rm -f "$TEMP/tube.log"
restaure

if [ -x "$telechargement" ]; then
  mesure "téléchargement d'un paquet de 1 Gio" "$telechargement"
  find "$TEMP" -maxdepth 1 -name 'veskor-maj-*' -exec rm -rf {} +
else
  echo "(maj_programme absent : pas de mesure du téléchargement)"
fi
