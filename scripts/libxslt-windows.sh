#!/usr/bin/env bash
# Prépare libxml2 et libxslt pour le programme Windows (i686, MinGW-w64 « posix », bibliothèques
# statiques), construites depuis les paquets source de Debian 12 avec leurs correctifs, et écrit leur
# préfixe sur la sortie standard (les messages vont sur la sortie d'erreur).
#   scripts/libxslt-windows.sh
#
# Le préfixe est VESKOR_LIBXSLT_WINDOWS, par défaut ~/.cache/veskor/libxslt-i686-mingw ; une
# construction déjà faite y est gardée. Environ 3 minutes sur 2 cœurs. Ajoute au besoin une entrée
# deb-src faite des entrées deb du système (root, sudo sinon). Seules les fonctions dont le rendu du
# rapport se sert sont construites : ni réseau (HTTP, FTP), ni catalogues, ni modules chargeables,
# ni iconv (libxml2 lit seul UTF-8, UTF-16 et ISO-8859-1).
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
prefixe=${VESKOR_LIBXSLT_WINDOWS:-"${XDG_CACHE_HOME:-$HOME/.cache}/veskor/libxslt-i686-mingw"}
dit() { echo "libxslt Windows : $*" >&2; }

if [ -f "$prefixe/lib/libxslt.a" ] && [ -f "$prefixe/lib/libxml2.a" ] && [ -f "$prefixe/include/libxslt/xslt.h" ]; then
  echo "$prefixe"
  exit 0
fi

# shellcheck source=sources-debian.sh
source "$racine/scripts/sources-debian.sh"
active_deb_src
mkdir -p "$prefixe"
travail=$(mktemp -d "${TMPDIR:-/tmp}/veskor-libxslt.XXXXXX")
trap 'rm -rf "$travail"' EXIT
chaine="$racine/cmake/mingw-w64-i686.cmake"

dit "libxml2..."
d=$(source_debian libxml2 "$travail")
cmake -S "$d" -B "$travail/libxml2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefixe" -DBUILD_SHARED_LIBS=OFF \
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
  -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_DEBUG=OFF -DLIBXML2_WITH_DOCB=OFF \
  -DLIBXML2_WITH_LEGACY=OFF > /dev/null
cmake --build "$travail/libxml2" > /dev/null
cmake --install "$travail/libxml2" > /dev/null

dit "libxslt..."
d=$(source_debian libxslt "$travail")
cmake -S "$d" -B "$travail/libxslt" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefixe" -DCMAKE_FIND_ROOT_PATH="$prefixe" \
  -DLibXml2_DIR="$(echo "$prefixe"/lib/cmake/libxml2-*)" -DBUILD_SHARED_LIBS=OFF \
  -DLIBXSLT_WITH_CRYPTO=OFF -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_PROGRAMS=OFF -DLIBXSLT_WITH_TESTS=OFF \
  -DLIBXSLT_WITH_DEBUGGER=OFF -DLIBXSLT_WITH_PROFILER=OFF -DLIBXSLT_WITH_MODULES=OFF > /dev/null
cmake --build "$travail/libxslt" > /dev/null
cmake --install "$travail/libxslt" > /dev/null
rm -rf "$prefixe/share/doc" "$prefixe/share/man"
echo "$prefixe"
