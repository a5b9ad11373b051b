#!/usr/bin/env bash
# Le service d'accueil des rapports pour un essai : une autorité de certification d'essai et le
# certificat du service, un groupe PostgreSQL jetable (initdb et pg_ctl, socket Unix seulement, dans
# un répertoire que seul son propriétaire ouvre), et veskor-accueil sur 127.0.0.1, port libre.
# Les tests, la démonstration, les mesures et l'essai du paquet Windows s'en servent.
#
#   scripts/accueil-essai.sh demarre <répertoire> [--construction <dir>] [--cle <clé>] [--debit <n>]
#                            [--taille <octets>] [--port <n>] [--durable] [--sans-service]
#       Prépare tout dans <répertoire> et démarre le service. Écrit sur la sortie standard, et dans
#       <répertoire>/environnement.sh (à sourcer) :
#         VESKOR_ACCUEIL_URL     https://127.0.0.1:<port>
#         VESKOR_ACCUEIL_AC      l'autorité d'essai (PEM) qui a signé le certificat du service
#         VESKOR_ACCUEIL_CONFIG  le fichier de configuration du service
#         VESKOR_ACCUEIL_BASE    la chaîne de connexion libpq de sa base
#         VESKOR_ACCUEIL_CLE     la clé de déploiement (vide : aucune)
#       --port : un port fixe (la démonstration) ; par défaut un port libre.
#       --durable garde les écritures synchrones de PostgreSQL (mesures) ; sans lui, fsync est coupé.
#       --sans-service prépare l'autorité, la base et la configuration sans lancer le service.
#   scripts/accueil-essai.sh service <répertoire> <nom> [--cle <clé>] [--debit <n>] [--taille <octets>]
#                            [--base <nom de base>]
#       Une autre instance sur le même groupe (par défaut sur la même base), configurée par
#       <répertoire>/<nom>.ini ; écrit URL=...
#   scripts/accueil-essai.sh arrete-service <répertoire> [<nom>]
#   scripts/accueil-essai.sh base <répertoire> arrete|demarre
#   scripts/accueil-essai.sh sql <répertoire> <requête> [<base>]   le résultat de psql -At
#   scripts/accueil-essai.sh arrete <répertoire>             arrête tout et retire le groupe
set -euo pipefail

racine=$(cd "$(dirname "$0")/.." && pwd)
PGBIN=${VESKOR_PGBIN:-/usr/lib/postgresql/15/bin}

erreur() { echo "accueil-essai : $*" >&2; exit 1; }

# Les outils de PostgreSQL, qui refusent de tourner en root : sous l'utilisateur postgres dans ce cas.
pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

groupe() { cat "$1/pg.chemin"; }
connexion() { echo "host=$(groupe "$1") user=veskor dbname=${2:-accueil}"; }

pki() {
  local d=$1
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 \
    -subj "/CN=Autorite d'essai Veskor" -keyout "$d/ac.key" -out "$d/ac.pem" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
    -keyout "$d/serveur.key" -out "$d/serveur.csr" 2>/dev/null
  printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" "basicConstraints=critical,CA:false" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" > "$d/serveur.ext"
  openssl x509 -req -in "$d/serveur.csr" -CA "$d/ac.pem" -CAkey "$d/ac.key" -set_serial "0x$(openssl rand -hex 8)" \
    -days 30 -extfile "$d/serveur.ext" -out "$d/serveur.pem" 2>/dev/null
  rm -f "$d/serveur.csr" "$d/serveur.ext"
  chmod 600 "$d/ac.key" "$d/serveur.key"
}

base_demarre() {
  local g
  g=$(groupe "$1")
  pg "$PGBIN/pg_ctl" -D "$g/data" -l "$g/journal" -w -t 60 -o "-k $g -c listen_addresses='' $(cat "$1/pg.options")" start >/dev/null ||
    { cat "$g/journal" >&2; erreur "PostgreSQL ne démarre pas"; }
}

base_arrete() {
  local g
  g=$(groupe "$1")
  [ -d "$g/data" ] && pg "$PGBIN/pg_ctl" -D "$g/data" -m fast -w stop >/dev/null 2>&1 || true
}

# ecrit_config <fichier> <port> <clé> <débit> <taille> [<base>]
ecrit_config() {
  local d
  d=$(dirname "$1")
  {
    echo "[BASE]"
    echo "connexion=$(connexion "$d" "${6:-accueil}")"
    echo "[HTTPS]"
    echo "adresse=127.0.0.1"
    echo "port=$2"
    echo "certificat=serveur.pem"
    echo "cle=serveur.key"
    echo "[LIMITES]"
    echo "debitParMinute=$4"
    [ -z "$5" ] || echo "tailleMax=$5"
    echo "[ENVOI]"
    echo "cle=$3"
    echo "[CONSERVATION]"
    echo "mois=24"
  } > "$1"
}

# lance_service <répertoire> <nom> : rend l'URL quand le service écoute.
lance_service() {
  local d=$1 nom=$2 exe
  exe=$(cat "$d/programme")
  "$exe" --config "$d/$nom.ini" < /dev/null > "$d/$nom.journal" 2>&1 &
  echo $! > "$d/$nom.pid"
  for _ in $(seq 300); do
    if grep -q "écoute sur https://" "$d/$nom.journal" 2>/dev/null; then
      sed -n 's/.*écoute sur \(https:\/\/[^ ]*\).*/\1/p' "$d/$nom.journal" | head -1
      return 0
    fi
    vivant "$(cat "$d/$nom.pid")" || break
    sleep 0.1
  done
  cat "$d/$nom.journal" >&2
  erreur "veskor-accueil ($nom) ne démarre pas"
}

# Vrai tant que le processus tourne. Fini, un service dont le lanceur est parti reste un zombi tant
# que son nouveau parent ne le recueille pas (le premier processus d'un espace de noms de
# scripts/isole.sh, un test ou ctest, ne le fait pas) : kill -0 le croirait encore vivant.
vivant() {
  local etat
  etat=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$etat" ] && [ "${etat#Z}" = "$etat" ]
}

arrete_service() {
  local f=$1/$2.pid
  [ -f "$f" ] || return 0
  local pid
  pid=$(cat "$f")
  if vivant "$pid"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do vivant "$pid" || break; sleep 0.1; done
    vivant "$pid" && kill -9 "$pid" 2>/dev/null
  fi
  rm -f "$f"
}

options_service() {
  cle="" debit=1000 taille="" base=accueil
  while [ $# -gt 0 ]; do
    case $1 in
      --base) base=$2; shift 2 ;;
      --cle) cle=$2; shift 2 ;;
      --debit) debit=$2; shift 2 ;;
      --taille) taille=$2; shift 2 ;;
      *) erreur "option inconnue : $1" ;;
    esac
  done
}

commande=${1:-}
[ $# -ge 2 ] || erreur "usage : accueil-essai.sh demarre|service|arrete-service|base|sql|arrete <répertoire> ..."
d=$(realpath -m "$2")
shift 2

case $commande in
  demarre)
    construction="$racine/build" cle="" debit=1000 taille="" durable=0 service=1 port=0
    while [ $# -gt 0 ]; do
      case $1 in
        --construction) construction=$(realpath -m "$2"); shift 2 ;;
        --cle) cle=$2; shift 2 ;;
        --debit) debit=$2; shift 2 ;;
        --taille) taille=$2; shift 2 ;;
        --port) port=$2; shift 2 ;;
        --durable) durable=1; shift ;;
        --sans-service) service=0; shift ;;
        *) erreur "option inconnue : $1" ;;
      esac
    done
    exe="$construction/accueil/veskor-accueil"
    [ -x "$exe" ] || erreur "$exe manque (construire d'abord : scripts/construire.sh)"
    [ -x "$PGBIN/initdb" ] || erreur "$PGBIN/initdb manque (paquet postgresql : scripts/installer-dependances.sh)"
    mkdir -p "$d"
    echo "$exe" > "$d/programme"
    pki "$d"
    # Le groupe dans un répertoire que l'utilisateur de PostgreSQL peut ouvrir (celui de l'essai peut
    # ne pas l'être pour lui), noté dans pg.chemin.
    g=$(mktemp -d /tmp/veskor-pg.XXXXXX)
    echo "$g" > "$d/pg.chemin"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$g"
    if [ "$durable" -eq 1 ]; then
      echo "" > "$d/pg.options"
      pg "$PGBIN/initdb" -D "$g/data" -A trust -U veskor -E UTF8 --locale=C.UTF-8 > "$g/initdb.journal" 2>&1 ||
        { cat "$g/initdb.journal" >&2; erreur "initdb a échoué"; }
    else
      echo "-c fsync=off -c synchronous_commit=off -c full_page_writes=off" > "$d/pg.options"
      pg "$PGBIN/initdb" -N -D "$g/data" -A trust -U veskor -E UTF8 --locale=C.UTF-8 > "$g/initdb.journal" 2>&1 ||
        { cat "$g/initdb.journal" >&2; erreur "initdb a échoué"; }
    fi
    base_demarre "$d"
    "$PGBIN/psql" -h "$g" -U veskor -d postgres -qAtc "CREATE DATABASE accueil" >/dev/null
    ecrit_config "$d/accueil.ini" "$port" "$cle" "$debit" "$taille"
    url=""
    [ "$service" -eq 0 ] || url=$(lance_service "$d" accueil)
    {
      echo "VESKOR_ACCUEIL_URL=$url"
      echo "VESKOR_ACCUEIL_AC=$d/ac.pem"
      echo "VESKOR_ACCUEIL_CONFIG=$d/accueil.ini"
      echo "VESKOR_ACCUEIL_BASE=$(connexion "$d")"
      echo "VESKOR_ACCUEIL_CLE=$cle"
    } > "$d/valeurs"
    sed "s/^\([A-Z_]*\)=\(.*\)$/export \1='\2'/" "$d/valeurs" > "$d/environnement.sh"
    cat "$d/valeurs"
    ;;
  service)
    [ $# -ge 1 ] || erreur "usage : accueil-essai.sh service <répertoire> <nom> [options]"
    nom=$1
    shift
    options_service "$@"
    ecrit_config "$d/$nom.ini" 0 "$cle" "$debit" "$taille" "$base"
    echo "URL=$(lance_service "$d" "$nom")"
    ;;
  arrete-service)
    arrete_service "$d" "${1:-accueil}"
    ;;
  base)
    case ${1:-} in
      arrete) base_arrete "$d" ;;
      demarre) base_demarre "$d" ;;
      *) erreur "usage : accueil-essai.sh base <répertoire> arrete|demarre" ;;
    esac
    ;;
  sql)
    [ $# -ge 1 ] || erreur "usage : accueil-essai.sh sql <répertoire> <requête>"
    "$PGBIN/psql" -h "$(groupe "$d")" -U veskor -d "${2:-accueil}" -v ON_ERROR_STOP=1 -qAtX -c "$1"
    ;;
  arrete)
    for f in "$d"/*.pid; do
      [ -e "$f" ] || continue
      arrete_service "$d" "$(basename "$f" .pid)"
    done
    if [ -f "$d/pg.chemin" ]; then
      base_arrete "$d"
      rm -rf "$(groupe "$d")"
      rm -f "$d/pg.chemin"
    fi
    ;;
  *)
    erreur "commande inconnue : $commande"
    ;;
esac
