# Fonctions communes aux recettes qui construisent depuis les paquets source de Debian (à sourcer).
#   active_deb_src          ajoute, s'il n'y en a pas, une entrée deb-src faite des entrées deb du
#                           système (mêmes archives, suites, composants et clé), puis apt-get update
#   source_debian P TRAVAIL prend et déplie le paquet source P dans TRAVAIL une seule fois
#                           (dpkg-source applique les correctifs de Debian) ; écrit son dossier.
#                           Échoue, en disant ce qui manque et comment l'obtenir, quand l'archive ne
#                           sert pas les sources de P.

SUDO=${SUDO-}
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Les listes de sources ont-elles été lues depuis que l'entrée deb-src existe ? Une entrée ajoutée
# sans apt-get update, ou des listes vidées (image de machine neuve), ne servent aucune source.
_sources_lues=0

active_deb_src() {
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -rqs '^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local f ajoutee=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q '^Types:.*\bdeb\b' "$f" || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" | $SUDO tee "/etc/apt/sources.list.d/src-$(basename "$f")" > /dev/null
    ajoutee=1
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -q '^deb ' "$f" || continue
    grep '^deb ' "$f" | sed 's/^deb /deb-src /' | $SUDO tee "/etc/apt/sources.list.d/src-$(basename "$f" .list).list" > /dev/null
    ajoutee=1
  done
  if [ "$ajoutee" -eq 0 ]; then
    echo "Aucune entrée deb n'est configurée pour apt (/etc/apt/sources.list, /etc/apt/sources.list.d/) :" \
      "ajoutez celle de Debian 12 (Types: deb-src, URIs: http://deb.debian.org/debian, Suites: bookworm," \
      "Components: main) puis relancez." >&2
    return 1
  fi
  $SUDO apt-get update -q > /dev/null
  _sources_lues=1
}

# Versions du paquet source P que les listes citent, la plus récente d'abord.
_versions_source() {
  local v triees=() i
  while read -r v; do
    [ -n "$v" ] || continue
    i=0
    while [ $i -lt ${#triees[@]} ] && dpkg --compare-versions "${triees[$i]}" gt "$v"; do i=$((i + 1)); done
    triees=("${triees[@]:0:$i}" "$v" "${triees[@]:$i}")
  done < <(apt-cache showsrc --only-source "$1" 2> /dev/null | sed -n 's/^Version: //p' | sort -u)
  printf '%s\n' "${triees[@]}"
}

# apt-get source P, version par version de la plus récente à la plus ancienne : une archive peut citer
# une version dont elle ne sert pas les fichiers (404), une suite plus ancienne la sert.
_prend_source() {
  local paquet=$1 travail=$2 journal=$3 v
  : > "$journal"
  for v in $(_versions_source "$paquet"); do
    if ( cd "$travail" && apt-get source -q "$paquet=$v" >> "$journal" 2>&1 ); then
      [ "$v" = "$(_versions_source "$paquet" | head -1)" ] ||
        echo "$paquet : les fichiers des versions plus récentes ne sont pas servis, version $v prise." >&2
      return 0
    fi
    rm -rf "$travail/$paquet"-*/
  done
  [ -s "$journal" ] || echo "E: aucune version du paquet source $paquet dans les listes d'apt" > "$journal"
  return 1
}

source_debian() {
  local paquet=$1 travail=$2 dossier journal
  dossier=$(ls -d "$travail/$paquet"-*/ 2> /dev/null | head -1 || true)
  if [ -z "$dossier" ]; then
    journal="$travail/apt-source-$paquet.log"
    if ! _prend_source "$paquet" "$travail" "$journal" && [ "$_sources_lues" -eq 0 ]; then
      # Entrée deb-src présente mais jamais lue : une mise à jour des listes, puis un second essai.
      $SUDO apt-get update -q > /dev/null 2>&1 || true
      _sources_lues=1
      _prend_source "$paquet" "$travail" "$journal" || true
    fi
    dossier=$(ls -d "$travail/$paquet"-*/ 2> /dev/null | head -1 || true)
    if [ -z "$dossier" ]; then
      {
        echo "Les sources du paquet Debian $paquet n'ont pas pu être prises par « apt-get source $paquet » :"
        grep -E '^(E|W):' "$journal" | tail -5 | sed 's/^/  /'
        echo "Il faut une entrée deb-src de Debian 12 dans /etc/apt/sources.list.d/ (la même archive que les" \
          "entrées deb, « Types: deb-src »), les listes à jour (apt-get update), dpkg-dev et l'accès à l'archive."
      } >&2
      return 1
    fi
  fi
  echo "${dossier%/}"
}
