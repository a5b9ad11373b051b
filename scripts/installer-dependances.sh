#!/usr/bin/env bash
# Installe tous les paquets Debian 12 dont le projet a besoin (construction, tests, démo).
# Idempotent : ne réinstalle rien de ce qui est déjà présent.
set -euo pipefail

PAQUETS=(
  # construction
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools libqt5xmlpatterns5-dev libxslt1-dev libxml2-dev libqt5svg5
  # les textes de Qt en français (qtbase_fr.qm) ; les polices par défaut de Debian, avec lesquelles
  # les fenêtres sont vérifiées et capturées
  qttranslations5-l10n fonts-dejavu-core
  # PC/SC et PKCS#11
  libpcsclite-dev pcscd pcsc-tools libp11-kit-dev
  # pairs réels des tests
  vsmartcard-vpcd vsmartcard-vpicc python3 python3-pycryptodome python3-jsonschema softhsm2 opensc
  osslsigncode wixl msitools openssl
  # les ressources des exécutables Windows (icône, VERSIONINFO, manifeste) lues dans les fichiers
  icoutils
  # la mise à jour menée par le programme installé lui-même, sous Wine, au clavier (essai du paquet)
  xdotool
  # programme Windows 32 bits (MinGW-w64 i686, fils « posix »), son kit Qt, son paquet MSI, ses
  # tests sous Wine ; qemu-user-static et l'i386 de gcc pour les noyaux qui n'exécutent pas de code
  # 32 bits (scripts/wine32.sh)
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 xz-utils
  # zlib pour le programme Windows (rapports envoyés compressés en gzip), liée statiquement
  libz-mingw-w64-dev
  wine64 wine wine32:i386 qemu-user-static libc6-dev-i386 lib32gcc-12-dev
  # outils des tests et des mesures
  xvfb xauth procps file time inxi hyperfine desktop-file-utils
  # le préfixe de Wine des tests remis dans son état d'origine (scripts/prefixe-wine.sh)
  rsync
  # le service d'accueil du support (veskor-accueil) : serveur HTTPS, PostgreSQL, mots de passe
  libcpp-httplib-dev libpqxx-dev postgresql libsodium-dev libssl-dev zlib1g-dev curl
  # ses unités vérifiées par systemd-analyze (essai du paquet Debian)
  systemd
  # ses pages dans un vrai navigateur (tests) : Chromium par WebDriver, l'autorité d'essai dans NSS
  chromium chromium-driver python3-selenium libnss3-tools
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# wine32:i386 demande l'architecture i386 dans dpkg (une fois), puis des listes de paquets à jour.
a_jour=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update
  a_jour=1
fi

manquants=()
for p in "${PAQUETS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    manquants+=("$p")
  fi
done

if [ ${#manquants[@]} -eq 0 ]; then
  echo "Dépendances : tout est déjà installé."
  exit 0
fi

echo "Dépendances à installer : ${manquants[*]}"
[ "$a_jour" -eq 1 ] || $SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${manquants[@]}"
