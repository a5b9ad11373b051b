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

# Le préfixe Wine de cette construction, sans bavardage de Wine. Le test PrefixeWine le remet dans
# son état d'origine avant les autres et y laisse un serveur persistant (scripts/prefixe-wine.sh) ;
# à la fin, `wineserver -k` arrête ce serveur et les processus de Wine de ce seul préfixe.
export WINEPREFIX="$construction/wineprefix"
export WINEDEBUG=-all
trap 'wineserver -k 2> /dev/null || true' EXIT

cd "$construction"
ctest --output-on-failure -j "$(nproc)" --timeout 900
