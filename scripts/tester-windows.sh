#!/usr/bin/env bash
# Construit la couche plateforme pour Windows (MinGW-w64) et lance sa suite sous Wine.
#   scripts/tester-windows.sh [répertoire de construction]
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=${1:-"$racine/build-windows"}

"$racine/scripts/installer-dependances.sh"

export CCACHE_BASEDIR="$racine"
export CCACHE_NOHASHDIR=true
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/ccache"}
if [ ! -f "$construction/build.ninja" ]; then
  cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKOR_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-w64.cmake" -DVESKOR_PLATEFORME_SEULE=ON
fi
cmake --build "$construction" -j "$(nproc)"

# Un préfixe Wine propre à cette construction, sans bavardage de Wine.
export WINEPREFIX="$construction/wineprefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
journal="$construction/wineboot.log"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Ni Mono ni Gecko : la suite n'en a pas besoin et leur installation demanderait un écran.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i < /dev/null > "$journal" 2>&1
  # Le registre du préfixe n'est écrit sur disque qu'à l'arrêt du serveur Wine : attendre qu'il
  # s'arrête, pour que le préfixe soit complet avant les tests.
  wineserver -w
fi
# Un serveur gardé pendant toute la suite : chaque test démarre sans le relancer. À la fin,
# `wineserver -k` arrête ce serveur et les processus de Wine de ce seul préfixe.
wineserver -f -p &
serveur=$!
arrete_wine() {
  wineserver -k 2>/dev/null || true
  wait "$serveur" 2>/dev/null || true
}
trap arrete_wine EXIT
# Les services de Wine (services.exe, winedevice.exe...) sont lancés ici, sorties vers un journal :
# lancés par un test, ils garderaient sa sortie ouverte et CTest attendrait leur fin.
wineboot < /dev/null >> "$journal" 2>&1

cd "$construction"
ctest --output-on-failure -j "$(nproc)" --timeout 600
