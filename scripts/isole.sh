#!/usr/bin/env bash
# Lance une commande dans ses propres espaces de noms : réseau (boucle locale seule), processus et
# montages, avec un /run/pcscd privé. Deux suites de tests lancées en même temps sur la même machine
# (deux copies de travail, la démonstration) ne se gênent alors ni sur leurs ports fixes
# (127.0.0.1:1943, le lecteur virtuel), ni sur la socket de pcscd, ni dans les processus comptés.
#   scripts/isole.sh <commande> [arguments...]
# Sans les droits pour créer ces espaces (hors root), la commande tourne telle quelle.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage : scripts/isole.sh <commande> [arguments...]" >&2; exit 3; }
if [ "${VESKOR_ISOLE:-}" = 1 ] || ! unshare -mnp --fork --mount-proc true 2>/dev/null; then
  exec "$@"
fi
exec unshare -mnp --fork --mount-proc --propagation private env VESKOR_ISOLE=1 bash -c '
  set -e
  ip link set lo up
  mkdir -p /run/pcscd
  mount -t tmpfs -o mode=0755 tmpfs /run/pcscd
  exec "$@"' isole "$@"
