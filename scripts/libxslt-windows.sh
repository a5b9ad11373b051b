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
# ni iconv (libxml2 lit seul UTF-8, UTF-16 et ISO-8859-1). Compilées en bibliothèques statiques
# (LIBXML_STATIC, LIBXSLT_STATIC, LIBEXSLT_STATIC) : leurs fonctions ne sont pas marquées dllexport, et
# un programme qui les lie n'exporte rien d'elles.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
prefixe=${VESKOR_LIBXSLT_WINDOWS:-"${XDG_CACHE_HOME:-$HOME/.cache}/veskor/libxslt-i686-mingw"}
dit() { echo "libxslt Windows : $*" >&2; }
# Change quand la recette change : une construction faite par une autre recette est refaite.
recette="statiques sans export 1"

if [ -f "$prefixe/lib/libxslt.a" ] && [ -f "$prefixe/lib/libxml2.a" ] && [ -f "$prefixe/include/libxslt/xslt.h" ] &&
  [ "$(cat "$prefixe/.veskor-libxslt" 2> /dev/null)" = "$recette" ]; then
  echo "$prefixe"
  exit 0
fi

# shellcheck source=sources-debian.sh
source "$racine/scripts/sources-debian.sh"
active_deb_src
# Construites à côté puis mises en place d'un coup : une construction en cours ou interrompue ne
# laisse jamais de bibliothèques à moitié là où d'autres constructions les prennent.
mkdir -p "$(dirname "$prefixe")"
travail=$(mktemp -d "${TMPDIR:-/tmp}/veskor-libxslt.XXXXXX")
neuf=$(mktemp -d "$(dirname "$prefixe")/.libxslt.XXXXXX")
trap 'rm -rf "$travail" "$neuf"' EXIT
chaine="$racine/cmake/mingw-w64-i686.cmake"
statiques="-DLIBXML_STATIC -DLIBXSLT_STATIC -DLIBEXSLT_STATIC"

dit "libxml2..."
d=$(source_debian libxml2 "$travail")
cmake -S "$d" -B "$travail/libxml2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$neuf" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$statiques" \
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
  -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_DEBUG=OFF -DLIBXML2_WITH_DOCB=OFF \
  -DLIBXML2_WITH_LEGACY=OFF > /dev/null
cmake --build "$travail/libxml2" > /dev/null
cmake --install "$travail/libxml2" > /dev/null

dit "libxslt..."
d=$(source_debian libxslt "$travail")
cmake -S "$d" -B "$travail/libxslt" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$neuf" -DCMAKE_FIND_ROOT_PATH="$neuf" \
  -DLibXml2_DIR="$(echo "$neuf"/lib/cmake/libxml2-*)" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$statiques" \
  -DLIBXSLT_WITH_CRYPTO=OFF -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_PROGRAMS=OFF -DLIBXSLT_WITH_TESTS=OFF \
  -DLIBXSLT_WITH_DEBUGGER=OFF -DLIBXSLT_WITH_PROFILER=OFF -DLIBXSLT_WITH_MODULES=OFF > /dev/null
cmake --build "$travail/libxslt" > /dev/null
cmake --install "$travail/libxslt" > /dev/null
rm -rf "$neuf/share/doc" "$neuf/share/man"
echo "$recette" > "$neuf/.veskor-libxslt"
chmod 755 "$neuf"
rm -rf "$prefixe"
mv "$neuf" "$prefixe"
echo "$prefixe"
