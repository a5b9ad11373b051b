#!/usr/bin/env bash
# Installe tous les paquets Debian 12 dont le projet a besoin (construction, tests, démo).
# Idempotent : ne réinstalle rien de ce qui est déjà présent.
set -euo pipefail

PAQUETS=(
  # construction
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools libqt5xmlpatterns5-dev qtwebengine5-dev libqt5svg5
  # PC/SC et PKCS#11
  libpcsclite-dev pcscd pcsc-tools libp11-kit-dev
  # pairs réels des tests
  vsmartcard-vpcd vsmartcard-vpicc python3 python3-pycryptodome softhsm2 opensc
  osslsigncode wixl binutils-mingw-w64-x86-64 openssl
  # couche Windows sous Wine
  g++-mingw-w64-x86-64 wine64 wine
  # outils des tests et des mesures
  xvfb xauth procps file time inxi hyperfine
)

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

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Dépendances à installer : ${manquants[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${manquants[@]}"
