#!/usr/bin/env bash
# Recette du kit Qt 5.15 du programme Windows : MinGW-w64 i686 (32 bits, fils « posix »), construit
# depuis les paquets source de Debian 12 : OpenSSL 3 (partagé), qtbase (avec les correctifs de
# Debian), puis qtxmlpatterns (XSLT 2.0).
#   scripts/construire-kit-qt.sh [--xmlpatterns <archive des sources>] PRÉFIXE [TRAVAIL]
# Environ 40 minutes sur 2 cœurs. Demande les droits de root (sudo sinon) pour ajouter une entrée
# deb-src faite des entrées deb du système (même archive, mêmes suites, même clé) et pour installer
# dpkg-dev et les compilateurs. Chaque étape déjà faite dans PRÉFIXE est sautée.
#
# qtxmlpatterns : l'archive de Debian telle que servie ici cite son paquet source sans en servir les
# fichiers ; ses sources sont alors prises dans l'archive donnée (les sources 5.15.8 de Qt, étiquette
# v5.15.8-lts-lgpl), vérifiée contre la somme ci-dessous. Jamais d'autre adresse du réseau.
set -euo pipefail
SOMME_XMLPATTERNS=dc1ab78735381e46627acc3a5052e39750d67f3706e5632d066300679e95b797

xmlpatterns=""
if [ "${1:-}" = "--xmlpatterns" ]; then
  xmlpatterns=${2:?"--xmlpatterns demande le chemin d'une archive"}
  shift 2
fi
PREFIXE=${1:?"usage : construire-kit-qt.sh [--xmlpatterns <archive>] PRÉFIXE [TRAVAIL]"}
TRAVAIL=${2:-"$PWD/kit-qt-travail"}
TACHES=${TACHES:-$(nproc)}
mkdir -p "$TRAVAIL" "$PREFIXE"
PREFIXE=$(cd "$PREFIXE" && pwd)
TRAVAIL=$(cd "$TRAVAIL" && pwd)
# shellcheck source=sources-debian.sh
source "$(dirname "$0")/sources-debian.sh"
active_deb_src
manquants=()
for p in dpkg-dev g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 perl python3 make xz-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${manquants[@]}" > /dev/null
fi

# Le préfixe CROSS_COMPILE de Qt ajoute « g++ » : ces noms désignent ici les compilateurs « posix »
# (le modèle win32 par défaut n'a ni std::thread ni std::mutex).
mkdir -p "$TRAVAIL/enveloppes"
for t in gcc g++ cpp; do ln -sf "/usr/bin/i686-w64-mingw32-$t-posix" "$TRAVAIL/enveloppes/i686-w64-mingw32-$t"; done
export PATH="$TRAVAIL/enveloppes:$PATH"

# Lance une étape, sa sortie dans un journal ; en cas d'échec, dit laquelle et montre la fin du journal.
etape() {
  local journal=$1
  shift
  if ! "$@" > "$journal" 2>&1; then
    echo "Échec de « $* » (journal complet : $journal) :" >&2
    tail -20 "$journal" >&2
    exit 1
  fi
}

# OpenSSL 3 : son assembleur i686 ne passe pas avec les binutils MinGW de Debian, d'où no-asm.
if [ ! -f "$PREFIXE/lib/libssl.dll.a" ]; then
  echo "OpenSSL..."
  d=$(source_debian openssl "$TRAVAIL")
  cd "$d"
  etape "$TRAVAIL/openssl-configure.log" ./Configure mingw shared no-tests no-asm \
    --cross-compile-prefix=i686-w64-mingw32- --prefix="$PREFIXE" --libdir=lib
  etape "$TRAVAIL/openssl-make.log" make -j"$TACHES"
  etape "$TRAVAIL/openssl-install.log" make install_sw
  cd "$TRAVAIL"
fi

# qtbase. Les sources +dfsg de Debian n'ont pas les en-têtes wintab : pas d'événements de tablette.
if [ ! -f "$PREFIXE/bin/Qt5Widgets.dll" ]; then
  echo "qtbase..."
  d=$(source_debian qtbase-opensource-src "$TRAVAIL")
  mkdir -p "$TRAVAIL/construction-qtbase"
  cd "$TRAVAIL/construction-qtbase"
  etape configure.log env OPENSSL_LIBS="-L$PREFIXE/lib -lssl -lcrypto" "$d/configure" -xplatform win32-g++ \
    -device-option CROSS_COMPILE=i686-w64-mingw32- -prefix "$PREFIXE" -extprefix "$PREFIXE" -hostprefix "$PREFIXE/host" \
    -opensource -confirm-license -release -shared -nomake examples -nomake tests \
    -no-opengl -no-feature-tabletevent -no-dbus -no-icu -no-glib -no-fontconfig \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype \
    -no-sql-sqlite -no-sql-odbc -no-sql-mysql -no-sql-psql \
    -openssl-linked -I "$PREFIXE/include" -L "$PREFIXE/lib"
  etape make.log make -j"$TACHES"
  etape install.log make install
  cd "$TRAVAIL"
fi

# qtxmlpatterns (XSLT 2.0) : le paquet source de Debian quand l'archive le sert, sinon l'archive
# donnée, vérifiée. Des sources sans en-têtes générés passent d'abord par syncqt.
if [ ! -f "$PREFIXE/bin/Qt5XmlPatterns.dll" ]; then
  echo "qtxmlpatterns..."
  d=$(ls -d "$TRAVAIL"/qtxmlpatterns-*/ 2>/dev/null | head -1 || true)
  if [ -z "$d" ] && ! ( cd "$TRAVAIL" && apt-get source -q qtxmlpatterns-opensource-src > /dev/null 2>&1 ); then
    if [ -z "$xmlpatterns" ] || [ ! -f "$xmlpatterns" ]; then
      echo "Les sources de qtxmlpatterns ne sont ni servies par l'archive Debian ni données (--xmlpatterns)." >&2
      exit 1
    fi
    somme=$(sha256sum "$xmlpatterns" | awk '{ print $1 }')
    if [ "$somme" != "$SOMME_XMLPATTERNS" ]; then
      echo "$xmlpatterns : somme SHA-256 $somme, attendue $SOMME_XMLPATTERNS ; archive refusée." >&2
      exit 1
    fi
    tar -xJf "$xmlpatterns" -C "$TRAVAIL"
  fi
  d=$(ls -d "$TRAVAIL"/qtxmlpatterns-*/ | head -1)
  d=${d%/}
  [ -d "$d/include/QtXmlPatterns" ] || ( cd "$d" && perl "$PREFIXE/host/bin/syncqt.pl" -version 5.15.8 -outdir "$d" "$d" > /dev/null )
  mkdir -p "$TRAVAIL/construction-xmlpatterns"
  cd "$TRAVAIL/construction-xmlpatterns"
  etape qmake.log "$PREFIXE/host/bin/qmake" "$d"
  etape make.log make -j"$TACHES"
  etape install.log make install
fi
echo "kit prêt : $PREFIXE"
