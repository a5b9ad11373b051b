#!/usr/bin/env bash
# Construit les harnais libFuzzer avec clang et les fait tourner chacun quelques instants, sur des
# entrées jusqu'à 4 Mio (de quoi faire un magasin .reg de plus d'un million de niveaux). Un harnais
# qui trouve un défaut n'arrête pas les suivants ; le code de sortie dit s'il y en a eu.
#   scripts/fuzz.sh [secondes par harnais] [harnais...]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
duree=${1:-60}
shift || true
construction="$racine/build-fuzz"
if [ ! -f "$construction/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVESKOR_FUZZ=ON
fi
harnais=("$@")
if [ ${#harnais[@]} -eq 0 ]; then
  mapfile -t harnais < <(sed -n 's/^veskor_fuzz(\([a-z_0-9]*\).*/\1/p' "$racine"/fuzz/*.cmake)
fi
echecs=()
for h in "${harnais[@]}"; do
  cmake --build "$construction" --target "fuzz_$h"
  travail=$(mktemp -d)
  cp -r "$racine/fuzz/corpus/$h/." "$travail/"
  echo "== $h ($duree s)"
  if ! "$construction/fuzz/fuzz_$h" -max_total_time="$duree" -max_len=$((4 << 20)) -len_control=20 \
    -rss_limit_mb=2048 -timeout=60 -artifact_prefix="$construction/$h-" "$travail"; then
    echecs+=("$h")
  fi
  rm -rf "$travail"
done
if [ ${#echecs[@]} -gt 0 ]; then
  echo "== défauts trouvés par : ${echecs[*]} (entrées dans $construction)"
  exit 1
fi
echo "== aucun défaut trouvé"
