#!/usr/bin/env bash
# Construit le programme Windows 32 bits (MinGW-w64 i686, kit Qt de scripts/kit-qt-windows.sh) et son
# paquet veskor-<version>.msi, signé par un certificat de signature de code d'essai fait ici.
#   scripts/paquet-windows.sh [répertoire de construction]      (par défaut build-windows)
#
# Le paquet installe, pour tous les utilisateurs :
#   - dans « Program Files (x86)\Veskor » : veskor.exe, veskor-rapport.exe, veskor-sonde.exe (le
#     processus qui appelle les bibliothèques de la suite), les DLL qu'ils chargent (Qt, OpenSSL,
#     l'exécution de MinGW), les greffons de Qt (plateformes, formats d'image, style), avec les DLL que
#     ceux-ci chargent à leur tour, et la traduction française de Qt (translations\qtbase_fr.qm) ;
#   - rapportTechnique.xsl dans le dossier commun des données de la suite (ombrelis\veskor), et
#     veskor.ini, écrit par les actions de l'installeur (veskor-actions.dll) des propriétés publiques
#     URL_MAJ, TELEPHONE, TEXTE et SERVEUR_ENVOI, sinon des valeurs de l'exemple ; un veskor.ini déjà
#     là n'est jamais remplacé, et la désinstallation ne le retire que s'il n'a pas changé ;
#   - un raccourci du menu Démarrer, et son entrée de désinstallation (icône, téléphone du support).
# Mise à niveau majeure : un même UpgradeCode, un ProductCode par paquet ; une version plus ancienne
# est retirée par l'installation, une version plus récente déjà installée refuse celle-ci.
# Les exécutables et le paquet sont signés (Authenticode) ; la clé privée d'essai reste dans le
# répertoire de construction et n'est jamais versionnée.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
construction=$(realpath -m "${1:-"$racine/build-windows"}")

"$racine/scripts/installer-dependances.sh" > /dev/null
kit=$("$racine/scripts/kit-qt-windows.sh")
libxslt=$("$racine/scripts/libxslt-windows.sh")

export CCACHE_BASEDIR="$racine"
export CCACHE_NOHASHDIR=true
export CCACHE_DIR=${CCACHE_DIR:-"$HOME/.cache/ccache"}
# Le kit et libxslt sont redonnés à chaque fois : une construction configurée avant eux (ou avec
# d'autres) les prend aussi.
if [ ! -f "$construction/build.ninja" ]; then
  cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKOR_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-w64-i686.cmake" -DVESKOR_KIT_QT="$kit" \
    -DVESKOR_LIBXSLT_WINDOWS="$libxslt" -DVESKOR_LIBXSLT=ON > /dev/null
else
  cmake -S "$racine" -B "$construction" -DVESKOR_KIT_QT="$kit" -DVESKOR_LIBXSLT_WINDOWS="$libxslt" \
    -DVESKOR_LIBXSLT=ON > /dev/null
fi
cmake --build "$construction" -j "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$construction/CMakeCache.txt")
[ -n "$version" ] || { echo "version du projet introuvable dans $construction/CMakeCache.txt" >&2; exit 1; }
paquet="$construction/paquet"
rm -rf "$paquet"
mkdir -p "$paquet/programme" "$paquet/donnees" "$paquet/pki"

# ---------------------------------------------------------------- fichiers du programme

executables=(veskor.exe veskor-rapport.exe veskor-sonde.exe)
# Le module des feuilles XSLT 2.0, que les programmes chargent depuis leur répertoire.
modules=(veskor-xslt2.dll)
for f in "${executables[@]}" "${modules[@]}"; do cp "$construction/src/$f" "$paquet/programme/"; done
# Pas de greffon de gestion des porteuses (bearer) : le programme n'en a pas l'usage, et chacun
# énumère les interfaces réseau au premier QNetworkAccessManager.
for greffon in platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll \
               imageformats/qgif.dll imageformats/qico.dll imageformats/qjpeg.dll \
               styles/qwindowsvistastyle.dll; do
  mkdir -p "$paquet/programme/$(dirname "$greffon")"
  cp "$kit/plugins/$greffon" "$paquet/programme/$greffon"
done
cp "$racine/ressources/rapportTechnique.xsl" "$paquet/donnees/"
cp "$construction/actions-paquet/veskor-actions.dll" "$racine/ressources/images/veskor.ico" "$paquet/"
# La traduction française de Qt (paquet qttranslations5-l10n : les .qm ne dépendent pas du système).
mkdir -p "$paquet/programme/translations"
cp /usr/share/qt5/translations/qtbase_fr.qm "$paquet/programme/translations/"

# Les DLL importées, de proche en proche : celles du kit et de MinGW sont livrées ; toute autre doit
# être une DLL du système, sinon le programme ne démarrerait pas chez l'utilisateur.
sources_dll=("$kit/bin" "/usr/lib/gcc/i686-w64-mingw32/12-posix" "/usr/i686-w64-mingw32/lib")
systeme=" advapi32.dll bcrypt.dll comdlg32.dll crypt32.dll d3d9.dll dwmapi.dll dxgi.dll gdi32.dll imm32.dll \
iphlpapi.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll \
shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll wintrust.dll ws2_32.dll wtsapi32.dll \
dnsapi.dll secur32.dll normaliz.dll shcore.dll winspool.drv comctl32.dll opengl32.dll d3d11.dll d2d1.dll \
dwrite.dll netapi32.dll ntdll.dll "
a_voir=()
for f in "${executables[@]}" "${modules[@]}"; do a_voir+=("$paquet/programme/$f"); done
while IFS= read -r -d '' g; do a_voir+=("$g"); done < <(find "$paquet/programme" -mindepth 2 -name '*.dll' -print0)
vus=" "
while [ ${#a_voir[@]} -gt 0 ]; do
  fichier=${a_voir[0]}
  a_voir=("${a_voir[@]:1}")
  for dll in $(i686-w64-mingw32-objdump -p "$fichier" | sed -n 's/^\tDLL Name: //p'); do
    minuscule=$(echo "$dll" | tr 'A-Z' 'a-z')
    case "$vus" in *" $minuscule "*) continue ;; esac
    vus="$vus$minuscule "
    trouve=""
    for d in "${sources_dll[@]}"; do
      if [ -f "$d/$dll" ]; then trouve="$d/$dll"; break; fi
    done
    if [ -n "$trouve" ]; then
      cp "$trouve" "$paquet/programme/$dll"
      a_voir+=("$paquet/programme/$dll")
    elif [[ "$systeme" != *" $minuscule "* ]] && [[ "$minuscule" != api-ms-win-* ]]; then
      echo "$(basename "$fichier") importe $dll, qui n'est ni livrée ni une DLL connue du système." >&2
      exit 1
    fi
  done
done

# Sans leurs informations de mise au point : un paquet cinq fois plus petit.
find "$paquet/programme" \( -name '*.exe' -o -name '*.dll' \) -exec i686-w64-mingw32-strip --strip-unneeded {} +
i686-w64-mingw32-strip --strip-unneeded "$paquet/veskor-actions.dll"

# ---------------------------------------------------------------- PKI d'essai et signature

pki="$paquet/pki"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Veskor AC d'essai" \
  -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$pki/ac.key" -out "$pki/ac.pem" 2> /dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Veskor signature d'essai" \
  -keyout "$pki/signature.key" -out "$pki/signature.csr" 2> /dev/null
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > "$pki/ext.cnf"
openssl x509 -req -in "$pki/signature.csr" -CA "$pki/ac.pem" -CAkey "$pki/ac.key" -CAcreateserial -days 30 \
  -extfile "$pki/ext.cnf" -out "$pki/signature.pem" 2> /dev/null
chmod 600 "$pki"/*.key
signe() { # signe $1 en place
  osslsigncode sign -certs "$pki/signature.pem" -key "$pki/signature.key" -h sha256 -n "Veskor" \
    -in "$1" -out "$1.signe" > /dev/null
  mv "$1.signe" "$1"
}
for f in "${executables[@]}" "${modules[@]}"; do signe "$paquet/programme/$f"; done
signe "$paquet/veskor-actions.dll"

# ---------------------------------------------------------------- description WiX et paquet

msi="$construction/veskor-$version.msi"
"$racine/scripts/msi-windows.sh" "$version" "$paquet" "$msi"
cp "$pki/ac.pem" "$construction/veskor-ac-essai.pem"
echo "$msi"
