#!/usr/bin/env bash
# Mesures de Veskor sur le poste de démonstration, côte à côte et en rapports :
#   (a) veskor-rapport face à pcsc_scan -r + pkcs11-tool --show-info (une partie des mêmes sondes)
#   (b) veskor-rapport face à inxi -b
#   (c) du lancement de veskor à la fenêtre principale montrée avec ses résultats (hors écran)
#   (d) le rendu HTML du rapport de démonstration
#   (e) un diagnostic dont les logiciels ont 2 Go de journaux : durée et mémoire maximale
#   (g) le coût de veskor-sonde par diagnostic complet
#   (f) de la création de la fenêtre du rapport technique au rapport peint (hors écran)
#
#   bench/mesures.sh [--sans-gros-journaux] [--capture fichier.png]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build"
gros=1
capture=""
while [ $# -gt 0 ]; do
  case $1 in
    --sans-gros-journaux) gros=0 ;;
    --capture) capture=$(realpath -m "$2"); shift ;;
    *) echo "usage : bench/mesures.sh [--sans-gros-journaux] [--capture fichier.png]" >&2; exit 2 ;;
  esac
  shift
done

"$racine/scripts/installer-dependances.sh" > /dev/null
"$racine/scripts/construire.sh" "$construction" > /dev/null
poste=$(mktemp -d "${TMPDIR:-/tmp}/veskor-mesures.XXXXXX")
"$racine/scripts/poste-demo.sh" "$poste" "$construction" > /dev/null
trap '"$poste/arreter.sh"; rm -rf "$poste"' EXIT
# shellcheck source=/dev/null
source "$poste/environnement.sh"
export QT_QPA_PLATFORM=offscreen
rapport="$construction/src/veskor-rapport"
json="$poste/mesures"
mkdir -p "$json"

moyenne() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['mean']*1000)" "$1" "$2"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1])/float(sys.argv[2]):.2f}')" "$1" "$2"; }
ligne() { printf '%-58s %s\n' "$1" "$2"; }

echo "Poste de démonstration : Windows 7 64 bits, PC/SC : $VESKOR_PCSC"
echo

# (a) et (b)
module="$WINDIR/SysWOW64/kpc_pkcs11_pcsc_w32.dll"
outils="pcsc_scan -r > /dev/null 2>&1; pkcs11-tool --module '$module' --show-info > /dev/null 2>&1"
if [ "$VESKOR_PCSC" != "libpcsclite.so.1" ]; then
  outils="pkcs11-tool --module '$module' --show-info > /dev/null 2>&1"
  echo "(pcscd ne tourne pas ici : les outils dédiés se réduisent à pkcs11-tool)"
fi
hyperfine --style none --warmup 2 --runs 15 --export-json "$json/a.json" \
  "$rapport --sortie $poste/r" "$outils" > /dev/null 2>&1
hyperfine --style none --warmup 1 --runs 10 --export-json "$json/b.json" \
  "$rapport --sortie $poste/r" "inxi -b" > /dev/null 2>&1
va=$(moyenne "$json/a.json" 0); oa=$(moyenne "$json/a.json" 1)
vb=$(moyenne "$json/b.json" 0); ib=$(moyenne "$json/b.json" 1)
ligne "(a) veskor-rapport / outils dédiés (cible <= 2)" "$(ratio "$va" "$oa")  ($(printf %.0f "$va") ms / $(printf %.0f "$oa") ms)"
ligne "(b) veskor-rapport / inxi -b (cible <= 0.15)" "$(ratio "$vb" "$ib")  ($(printf %.0f "$vb") ms / $(printf %.0f "$ib") ms)"

# (c)
durees=()
for _ in 1 2 3 4 5; do
  debut=$(date +%s%3N)
  durees+=("$(VESKOR_DEBUT_MS=$debut "$construction/bench/mesure_fenetre")")
done
mediane=$(printf '%s\n' "${durees[@]}" | sort -n | sed -n 3p)
ligne "(c) lancement -> fenêtre principale avec résultats (< 1000 ms)" "$mediane ms  (${durees[*]})"
if [ -n "$capture" ]; then
  "$construction/bench/mesure_fenetre" "$capture" > /dev/null
  echo "    capture : $capture"
fi

# (d)
read -r rendu taille < <("$construction/bench/mesure_rendu" 20)
ligne "(d) rendu HTML du rapport (< 100 ms)" "$rendu ms  (rapport XML de $((taille / 1024)) Ko)"

# (f)
durees=()
for _ in 1 2 3 4 5; do
  durees+=("$("$construction/bench/mesure_fenetre_rapport")")
done
mediane=$(printf '%s\n' "${durees[@]}" | sort -n | sed -n 3p)
ligne "(f) fenêtre du rapport -> rapport peint (hors écran)" "$mediane ms  (${durees[*]})"

# (g) le coût de veskor-sonde : le même diagnostic avec la sonde (à côté du programme) et sans elle
# (une copie du programme seule dans son répertoire vérifie les bibliothèques elle-même).
seul="$poste/sans-sonde"
mkdir -p "$seul"
cp "$rapport" "$seul/veskor-rapport"
hyperfine --style none --warmup 2 --runs 21 --export-json "$json/g.json" \
  "$rapport --sortie $poste/r" "$seul/veskor-rapport --sortie $poste/r" > /dev/null 2>&1
mediane() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][int(sys.argv[2])]['median']*1000)" "$1" "$2"; }
avec=$(mediane "$json/g.json" 0); sans=$(mediane "$json/g.json" 1)
ligne "(g) veskor-sonde par diagnostic complet (< 10 ms)" \
  "$(python3 -c "import sys; print(f'{float(sys.argv[1])-float(sys.argv[2]):+.1f} ms')" "$avec" "$sans")  (médianes $(printf %.1f "$avec") ms avec, $(printf %.1f "$sans") ms sans)"

# (e)
if [ "$gros" -eq 1 ]; then
  journaux="$ALLUSERSPROFILE/ombrelis/KPC/log"
  python3 - "$journaux" <<'PY'
import os, sys
rep = sys.argv[1]
ligne = b"2026-12-15 08:31:02.123 INFO  [lecteur 0] APDU 00A4040007A0000000041010 -> 9000 (12 ms)\r\n"
bloc = ligne * (1024 * 1024 // len(ligne) + 1)
for i in range(10):
    with open(os.path.join(rep, f"kpc_volumineux_{i}.log"), "wb") as f:
        for _ in range(200):
            f.write(bloc[:1024 * 1024])
PY
  du -sh "$journaux" | awk '{print "    journaux : " $1}'
  /usr/bin/time -f "%e %M" -o "$json/e.txt" "$rapport" --sortie "$poste/r" > /dev/null || true
  read -r secondes memoire < "$json/e.txt"
  ligne "(e) 2 Go de journaux (< 5 s, < 300 Mo)" "$secondes s, $((memoire / 1024)) Mo au plus"
  rm -f "$journaux"/kpc_volumineux_*.log
fi
