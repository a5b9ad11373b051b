#!/usr/bin/env bash
# Rend possible l'exécution des programmes Windows 32 bits sous Wine (wine32:i386), et écrit sur sa
# sortie les variables à exporter pour cela (à évaluer : eval "$(scripts/wine32.sh)").
#   scripts/wine32.sh
#
# Wine 32 bits est un programme ELF 32 bits. Certains noyaux x86-64 n'exécutent aucun code 32 bits
# (émulation IA-32 absente ou coupée, comme dans certaines machines virtuelles) : exec échoue avec
# « Exec format error ». Sur un tel noyau, les ELF 32 bits passent par l'émulateur qemu-i386 de
# Debian (qemu-user-static), enregistré auprès de binfmt_misc (root), et les processus 32 bits de
# Wine reçoivent outils/wine32/qemu_i386.c, qui corrige deux défauts de qemu 7 : sans lui, Wine met
# des minutes à démarrer, puis ses fils se mélangent leurs TEB et leurs TLS après un signal (appels à
# wineserver sans réponse, comme GetAdaptersAddresses qui ne rend plus la main).
# Sur un noyau qui les exécute, rien n'est fait et rien n'est écrit.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
cache=${VESKOR_CACHE:-"${XDG_CACHE_HOME:-$HOME/.cache}/veskor"}/wine32
mkdir -p "$cache"
dit() { echo "wine32 : $*" >&2; }

# Un ELF 32 bits statique de trois instructions, qui sort avec le code 7.
sonde="$cache/sonde-elf32"
if [ ! -x "$sonde" ]; then
  printf '.globl _start\n_start:\n movl $1, %%eax\n movl $7, %%ebx\n int $0x80\n' > "$cache/sonde.s"
  as --32 "$cache/sonde.s" -o "$cache/sonde.o"
  ld -m elf_i386 "$cache/sonde.o" -o "$sonde"
fi
code=0
"$sonde" 2> /dev/null || code=$?
if [ "$code" -eq 7 ]; then
  # Exécution native, ou émulation déjà en place : seule la bibliothèque manque peut-être.
  if ! grep -qs '^interpreter .*qemu-i386' /proc/sys/fs/binfmt_misc/* 2> /dev/null; then
    exit 0
  fi
else
  dit "ce noyau n'exécute pas les programmes 32 bits : ils passeront par qemu-i386"
  qemu=$(command -v qemu-i386-static || true)
  [ -n "$qemu" ] || { dit "qemu-i386-static manque (paquet qemu-user-static)."; exit 1; }
  if [ ! -f /proc/sys/fs/binfmt_misc/register ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [ ! -f /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    # ELF 32 bits little-endian, exécutable ou objet partagé, machine i386. F : l'interpréteur est
    # ouvert dès l'enregistrement (valable dans tous les espaces de noms) ; P : argv[0] gardé.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':FP' \
      > /proc/sys/fs/binfmt_misc/register
  fi
  code=0
  "$sonde" 2> /dev/null || code=$?
  [ "$code" -eq 7 ] || { dit "même par qemu-i386, un programme 32 bits ne s'exécute pas (code $code)."; exit 1; }
fi

# La bibliothèque des processus 32 bits, et une bibliothèque vide pour les processus 64 bits : $LIB
# vaut lib/i386-linux-gnu dans les uns, lib/x86_64-linux-gnu dans les autres.
source="$racine/outils/wine32/qemu_i386.c"
b32="$cache/lib/i386-linux-gnu/veskor-qemu.so"
b64="$cache/lib/x86_64-linux-gnu/veskor-qemu.so"
mkdir -p "$(dirname "$b32")" "$(dirname "$b64")"
if [ ! -f "$b32" ] || [ "$source" -nt "$b32" ]; then
  gcc -m32 -O2 -Wall -Wextra -Werror -shared -fPIC -idirafter /usr/include/x86_64-linux-gnu \
    "$source" -o "$b32.tmp" -ldl -pthread
  mv "$b32.tmp" "$b32"
fi
if [ ! -f "$b64" ]; then
  echo 'typedef int vide;' | gcc -x c -shared -fPIC - -o "$b64.tmp"
  mv "$b64.tmp" "$b64"
fi
echo "export LD_PRELOAD='$cache/\$LIB/veskor-qemu.so'"
