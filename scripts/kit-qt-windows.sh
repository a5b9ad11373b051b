#!/usr/bin/env bash
# Prépare le kit Qt 5.15 du programme Windows (i686, MinGW-w64 « posix ») et écrit son préfixe sur
# la sortie standard (les messages vont sur la sortie d'erreur).
#   scripts/kit-qt-windows.sh
#
# Le préfixe est VESKOR_KIT_QT, par défaut ~/.cache/veskor/qt5-i686-mingw. Un kit déjà prêt y est
# gardé d'une exécution à l'autre. Sinon :
#   1. l'archive toute faite qt5-i686-mingw.tar.xz du répertoire VESKOR_KIT_QT_PARTAGE (par défaut
#      <racine>/../shared/windows), vérifiée contre le SHA256SUMS qui l'accompagne, puis dépliée ;
#   2. à défaut d'archive, la recette du projet (scripts/construire-kit-qt.sh, environ 40 minutes
#      sur 2 cœurs, en root), qui prend les sources de qtxmlpatterns dans ce même répertoire ou
#      dans VESKOR_QTXMLPATTERNS_SRC.
# Une archive qui ne correspond pas à sa somme de contrôle arrête tout : elle n'est jamais dépliée.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
prefixe=${VESKOR_KIT_QT:-"${XDG_CACHE_HOME:-$HOME/.cache}/veskor/qt5-i686-mingw"}
partage=${VESKOR_KIT_QT_PARTAGE-"$racine/../shared/windows"}
archive="$partage/qt5-i686-mingw.tar.xz"
temoin="$prefixe/.veskor-kit"

dit() { echo "kit Qt Windows : $*" >&2; }

kit_complet() {
  [ -f "$1/lib/cmake/Qt5/Qt5Config.cmake" ] && [ -f "$1/bin/Qt5XmlPatterns.dll" ] &&
    [ -f "$1/plugins/platforms/qoffscreen.dll" ] && [ -x "$1/host/bin/moc" ]
}

# Somme attendue de l'archive, lue dans le SHA256SUMS voisin ; vide quand elle n'y est pas.
somme_attendue() {
  [ -f "$partage/SHA256SUMS" ] || return 0
  awk '$2 == "qt5-i686-mingw.tar.xz" || $2 == "*qt5-i686-mingw.tar.xz" { print $1 }' "$partage/SHA256SUMS"
}

if [ -f "$archive" ]; then
  attendue=$(somme_attendue)
  if [ -z "$attendue" ]; then
    dit "$partage/SHA256SUMS ne donne pas la somme de qt5-i686-mingw.tar.xz : archive refusée."
    exit 1
  fi
  # Déjà déplié depuis cette même archive : rien à refaire.
  if kit_complet "$prefixe" && [ "$(cat "$temoin" 2>/dev/null)" = "archive $attendue" ]; then
    echo "$prefixe"
    exit 0
  fi
  dit "vérification de $archive"
  calculee=$(sha256sum "$archive" | awk '{ print $1 }')
  if [ "$calculee" != "$attendue" ]; then
    dit "la somme SHA-256 de $archive ($calculee) n'est pas celle de SHA256SUMS ($attendue) : archive refusée."
    exit 1
  fi
  # Dépliée à côté puis mise en place d'un coup : un dépliage interrompu ne laisse pas de kit à moitié.
  parent=$(dirname "$prefixe")
  mkdir -p "$parent"
  travail=$(mktemp -d "$parent/.kit-qt.XXXXXX")
  trap 'rm -rf "$travail"' EXIT
  dit "dépliage dans $prefixe"
  tar -xJf "$archive" -C "$travail"
  [ -d "$travail/qt5-i686-mingw" ] || { dit "l'archive n'a pas le dossier qt5-i686-mingw/."; exit 1; }
  kit_complet "$travail/qt5-i686-mingw" || { dit "l'archive ne contient pas un kit complet."; exit 1; }
  echo "archive $attendue" > "$travail/qt5-i686-mingw/.veskor-kit"
  rm -rf "$prefixe"
  mv "$travail/qt5-i686-mingw" "$prefixe"
  echo "$prefixe"
  exit 0
fi

if kit_complet "$prefixe"; then
  echo "$prefixe"
  exit 0
fi

dit "pas d'archive dans $partage : construction par la recette du projet (environ 40 minutes)"
sources_xmlpatterns=${VESKOR_QTXMLPATTERNS_SRC:-"$partage/qtxmlpatterns-5.15.8-src.tar.xz"}
mkdir -p "$prefixe"
"$racine/scripts/construire-kit-qt.sh" --xmlpatterns "$sources_xmlpatterns" "$prefixe" \
  "${VESKOR_KIT_QT_TRAVAIL:-$(dirname "$prefixe")/kit-qt-travail}" >&2
kit_complet "$prefixe" || { dit "la recette n'a pas produit un kit complet dans $prefixe."; exit 1; }
echo "recette" > "$temoin"
echo "$prefixe"
