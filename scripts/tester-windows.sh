#!/usr/bin/env bash
# Construit le programme Windows 32 bits et son paquet MSI signé (scripts/paquet-windows.sh), puis
# lance sous Wine, dans ses propres espaces de noms (scripts/isole.sh), la suite Windows : la couche
# plateforme en i686 et l'essai du paquet (installation, exécution, désinstallation).
#   scripts/tester-windows.sh [répertoire de construction]      (par défaut build-windows)
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$(realpath -m "${1:-"$racine/build-windows"}")

if [ "${2:-}" != "--sous-wine" ]; then
  "$racine/scripts/paquet-windows.sh" "$construction"
  # Sur un noyau sans exécution 32 bits, Wine 32 bits passe par qemu-i386 (scripts/wine32.sh).
  eval "$("$racine/scripts/wine32.sh")"
  exec "$racine/scripts/isole.sh" "$0" "$construction" --sous-wine
fi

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
  wineserver -k 2> /dev/null || true
  wait "$serveur" 2> /dev/null || true
}
trap arrete_wine EXIT
# Les services de Wine (services.exe, winedevice.exe...) sont lancés ici, sorties vers un journal :
# lancés par un test, ils garderaient sa sortie ouverte et CTest attendrait leur fin.
wineboot < /dev/null >> "$journal" 2>&1

cd "$construction"
ctest --output-on-failure -j "$(nproc)" --timeout 900
