# Fonctions communes aux recettes qui construisent depuis les paquets source de Debian (à sourcer).
#   active_deb_src          ajoute, s'il n'y en a pas, une entrée deb-src faite des entrées deb du
#                           système (mêmes archives, suites, composants et clé), puis apt-get update
#   source_debian P TRAVAIL prend et déplie le paquet source P dans TRAVAIL une seule fois
#                           (dpkg-source applique les correctifs de Debian) ; écrit son dossier

SUDO=${SUDO-}
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

active_deb_src() {
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -rqs '^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" | $SUDO tee "/etc/apt/sources.list.d/src-$(basename "$f")" > /dev/null
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep '^deb ' "$f" | sed 's/^deb /deb-src /' | $SUDO tee "/etc/apt/sources.list.d/src-$(basename "$f" .list).list" > /dev/null || true
  done
  $SUDO apt-get update -q > /dev/null
}

source_debian() {
  local paquet=$1 travail=$2 dossier
  dossier=$(ls -d "$travail/$paquet"-*/ 2>/dev/null | head -1 || true)
  if [ -z "$dossier" ]; then
    ( cd "$travail" && apt-get source -q "$paquet" > /dev/null 2>&1 )
    dossier=$(ls -d "$travail/$paquet"-*/ | head -1)
  fi
  echo "${dossier%/}"
}
