#!/usr/bin/env bash
# Le préfixe de Wine des tests d'une construction Windows (<construction>/wineprefix), remis dans son
# état d'origine avant les tests qui s'en servent : un test arrêté par son délai ou tué n'a ni rendu
# le registre ni retiré ses fichiers, et le poste de travail des suivants n'en doit rien voir.
#   scripts/prefixe-wine.sh <répertoire de construction>
# La première fois, le préfixe est créé (wineboot) et son état d'origine gardé à côté,
# dans wineprefix.origine (liens physiques pour les fichiers, que les tests ne réécrivent pas ; copie
# pour le registre). Ensuite, le serveur de Wine du préfixe est arrêté et le préfixe rendu identique
# à cet état (rsync). Un serveur persistant est enfin lancé, avec les services de Wine, sorties vers
# un journal : lancés par un test, ceux-ci garderaient sa sortie ouverte et CTest attendrait leur fin.
# Le serveur reste jusqu'à `WINEPREFIX=<construction>/wineprefix wineserver -k`
# (scripts/tester-windows.sh le fait à la fin de la suite).
set -euo pipefail
construction=$(realpath -m "$1")
export WINEPREFIX="$construction/wineprefix"
export WINEDEBUG=-all
origine="$construction/wineprefix.origine"
journal="$construction/wineboot.log"

# Le registre n'est écrit sur disque qu'à l'arrêt du serveur : l'arrêter, et attendre qu'il ait fini.
wineserver -k 2> /dev/null || true
wineserver -w 2> /dev/null || true

if [ ! -f "$origine/system.reg" ]; then
  # Un préfixe sans état d'origine connu peut avoir été sali : il est refait.
  rm -rf "$WINEPREFIX" "$origine" "$origine.partiel"
  mkdir -p "$WINEPREFIX"
  # Ni Mono ni Gecko : les tests n'en ont pas besoin et leur installation demanderait un écran.
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i < /dev/null > "$journal" 2>&1
  wineserver -w
  cp -al "$WINEPREFIX" "$origine.partiel"
  for f in "$WINEPREFIX"/*.reg; do cp --remove-destination "$f" "$origine.partiel/"; done
  mv "$origine.partiel" "$origine"
else
  rsync -a --delete "$origine/" "$WINEPREFIX/"
fi

wineserver -p < /dev/null > /dev/null 2>&1
wineboot < /dev/null >> "$journal" 2>&1
