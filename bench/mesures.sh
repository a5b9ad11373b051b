#!/usr/bin/env bash
# Mesures de Veskor sur le poste de démonstration, côte à côte et en rapports :
#   (a) veskor-rapport face à pcsc_scan -r + pkcs11-tool --show-info (une partie des mêmes sondes)
#   (b) veskor-rapport face à inxi -b
#   (c) du lancement de veskor à la fenêtre principale montrée avec ses résultats (hors écran)
#   (d) le rendu HTML du rapport de démonstration
#   (e) un diagnostic dont les logiciels ont 2 Go de journaux : durée et mémoire maximale
#   (g) le coût de veskor-sonde par diagnostic complet
#   (f) de la création de la fenêtre du rapport technique au rapport peint (hors écran)
#   la décomposition d'un diagnostic par étape, et sa croissance avec 10 et 100 fois les journaux
#   de la suite, 1 000 processus et 30 lecteurs PC/SC
#
#   bench/mesures.sh [--sans-gros-journaux] [--sans-croissance] [--capture fichier.png]
#
# La machine peut être partagée : (a), (g) et les 30 lecteurs sont mesurés par paires alternées (le
# programme, puis l'autre commande, et ainsi de suite), les états du poste qui ne coexistent pas
# (journaux agrandis, processus ajoutés) par deux séries successives ; ce sont les médianes qui
# comptent, et la charge du poste est affichée au début et à la fin.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction="$racine/build"
gros=1
croissance=1
capture=""
while [ $# -gt 0 ]; do
  case $1 in
    --sans-gros-journaux) gros=0 ;;
    --sans-croissance) croissance=0 ;;
    --capture) capture=$(realpath -m "$2"); shift ;;
    *) echo "usage : bench/mesures.sh [--sans-gros-journaux] [--sans-croissance] [--capture fichier.png]" >&2; exit 2 ;;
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
charge() { cut -d' ' -f1-3 /proc/loadavg; }
# paires N commandeA commandeB : N paires alternées ; écrit "médianeA médianeB médiane des rapports
# médiane des écarts" (en ms, les rapports A/B et les écarts A-B paire par paire).
paires() {
  python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
n, a, b = int(sys.argv[1]), sys.argv[2], sys.argv[3]
def duree(c):
    t = time.perf_counter()
    subprocess.run(c, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - t) * 1000
for _ in range(3):
    duree(a); duree(b)
da, db = [], []
for i in range(n):
    if i % 2:
        db.append(duree(b)); da.append(duree(a))
    else:
        da.append(duree(a)); db.append(duree(b))
r = [x / y for x, y in zip(da, db)]
e = [x - y for x, y in zip(da, db)]
print(f"{statistics.median(da):.1f} {statistics.median(db):.1f} {statistics.median(r):.2f} {statistics.median(e):+.1f}")
PY
}

echo "Poste de démonstration : Windows 7 64 bits, PC/SC : $VESKOR_PCSC"
echo "Charge du poste (1, 5, 15 min) au début : $(charge) ; $(nproc) cœurs"
echo

# (a) et (b)
module="$WINDIR/SysWOW64/kpc_pkcs11_pcsc_w32.dll"
outils="pcsc_scan -r > /dev/null 2>&1; pkcs11-tool --module '$module' --show-info > /dev/null 2>&1"
if [ "$VESKOR_PCSC" != "libpcsclite.so.1" ]; then
  outils="pkcs11-tool --module '$module' --show-info > /dev/null 2>&1"
  echo "(pcscd ne tourne pas ici : les outils dédiés se réduisent à pkcs11-tool)"
fi
read -r va oa ra _ < <(paires 41 "$rapport --sortie $poste/r" "$outils")
ligne "(a) veskor-rapport / outils dédiés (cible <= 2)" "$ra  (médianes $va ms / $oa ms, 41 paires)"
hyperfine --style none --warmup 1 --runs 10 --export-json "$json/b.json" \
  "$rapport --sortie $poste/r" "inxi -b" > /dev/null 2>&1
vb=$(moyenne "$json/b.json" 0); ib=$(moyenne "$json/b.json" 1)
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
# (une copie du programme seule dans son répertoire vérifie les bibliothèques elle-même), en paires
# alternées : la médiane des écarts paire par paire.
seul="$poste/sans-sonde"
mkdir -p "$seul"
cp "$rapport" "$seul/veskor-rapport"
read -r avec sans _ ecart < <(paires 31 "$rapport --sortie $poste/r" "$seul/veskor-rapport --sortie $poste/r")
ligne "(g) veskor-sonde par diagnostic complet (< 10 ms)" \
  "$ecart ms  (médianes $avec ms avec, $sans ms sans, 31 paires)"

# Décomposition d'un diagnostic sans fenêtre par étape (médianes de 9, dans le processus)
echo
echo "Un diagnostic sans fenêtre, étape par étape (médianes de 9 diagnostics dans un processus) :"
"$construction/bench/mesure_etapes" 9
echo

# Croissance : chaque fois, la médiane de paires alternées du diagnostic sur le poste agrandi face
# au même poste tel quel.
if [ "$croissance" -eq 1 ]; then
  commande="$rapport --sortie $poste/r"
  # Les journaux de la suite : chacun N fois plus long, et N fois plus de traces Tessaro.
  mapfile -t suite < <(find "$poste" -name '*.log' -not -path '*/veskor/*' -not -path '*/serveurs/*' | sort)
  kpc="$ALLUSERSPROFILE/ombrelis/KPC/log"
  for n in 10 100; do
    sauve="$poste/journaux-originaux"
    rm -rf "$sauve"; mkdir -p "$sauve"
    for f in "${suite[@]}"; do
      cp "$f" "$sauve/$(echo "$f" | md5sum | cut -c1-12)"
    done
    for f in "${suite[@]}"; do
      o="$sauve/$(echo "$f" | md5sum | cut -c1-12)"
      for _ in $(seq 2 "$n"); do cat "$o" >> "$f"; done
    done
    for i in $(seq 2 "$n"); do
      cp "$kpc/kpc_20261215.log" "$kpc/kpc_copie_$(printf %04d "$i").log"
    done
    taille=$(cat "${suite[@]}" "$kpc"/*.log | wc -c)
    # Les deux états du poste ne coexistent pas : deux séries, agrandie puis telle quelle.
    read -r ma _ _ < <(paires 15 "$commande" "true")
    for f in "${suite[@]}"; do
      cp "$sauve/$(echo "$f" | md5sum | cut -c1-12)" "$f"
    done
    rm -f "$kpc"/kpc_copie_*.log
    read -r ba _ _ < <(paires 15 "$commande" "true")
    ligne "    journaux de la suite x$n ($((taille / 1024)) Ko)" "$ma ms  (tel quel : $ba ms)"
  done

  # 1 000 processus de plus sur le poste.
  pids=()
  for _ in $(seq 1000); do
    sleep 600 &
    pids+=($!)
  done
  read -r pa _ _ < <(paires 15 "$commande" "true")
  kill "${pids[@]}" 2> /dev/null || true
  wait "${pids[@]}" 2> /dev/null || true
  read -r qa _ _ < <(paires 15 "$commande" "true")
  ligne "    1 000 processus de plus" "$pa ms  (sans eux : $qa ms)"

  # 30 lecteurs PC/SC, par le client PC/SC de remplacement, face à un seul lecteur par le même client.
  simule=$(find "$construction" -name 'libpcsc-simule.so' | head -1)
  if [ -n "$simule" ]; then
    un="$poste/pcsc-1.scenario"; trente="$poste/pcsc-30.scenario"
    printf 'lecteur = Lecteur Halvorn USB 0\netat = 0x22\natr = 3B7F96000080318065B0855956FB120FFE829000\n' > "$un"
    : > "$trente"
    for i in $(seq 0 29); do
      printf 'lecteur = Lecteur Halvorn USB %d\netat = 0x22\natr = 3B7F96000080318065B0855956FB120FFE829000\n\n' "$i" >> "$trente"
    done
    read -r la lb _ < <(paires 15 \
      "VESKOR_PCSC=$simule VESKOR_PCSC_SCENARIO=$trente $commande" \
      "VESKOR_PCSC=$simule VESKOR_PCSC_SCENARIO=$un $commande")
    ligne "    30 lecteurs PC/SC (client de remplacement)" "$la ms  (un lecteur : $lb ms)"
  fi
fi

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
echo
echo "Charge du poste (1, 5, 15 min) à la fin : $(charge)"
