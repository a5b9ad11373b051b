#!/usr/bin/env bash
# Essai du paquet veskor-<version>.msi sous Wine, dans un préfixe neuf (WoW64, poste vide) :
#   1. msiexec /i l'installe : les trois exécutables sont des PE32 (Intel 80386) signés, chaque fichier
#      du paquet est en place, avec la feuille de style, la traduction de Qt, le raccourci et l'entrée
#      de désinstallation ;
#   2. veskor-rapport.exe --sortie écrit rapport.xml et rapport.html et sort avec 1 (poste vide), ses
#      vérifications de bibliothèques passant par veskor-sonde.exe ;
#   3. veskor.exe (hors écran) mène son diagnostic jusqu'au bout (la trace le dit) ;
#   4. msiexec /x le retire : plus aucun des fichiers installés.
#   scripts/essai-paquet-windows.sh <répertoire de construction Windows>
set -euo pipefail
construction=$(realpath "${1:?usage : essai-paquet-windows.sh <répertoire de construction Windows>}")
msi=$(ls "$construction"/veskor-*.msi 2> /dev/null | head -1 || true)
[ -n "$msi" ] || { echo "ÉCHEC : aucun veskor-<version>.msi dans $construction (scripts/paquet-windows.sh)"; exit 1; }
ac="$construction/veskor-ac-essai.pem"
essai="$construction/essai-paquet"
rm -rf "$essai"
mkdir -p "$essai"
export WINEPREFIX="$essai/prefixe" WINEDEBUG=-all
unset WINEPATH WINEDLLOVERRIDES
echec() { echo "ÉCHEC : $*"; exit 1; }
etape() { echo "--- $*"; }

WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i < /dev/null > "$essai/wineboot.log" 2>&1
wineserver -w
wineserver -f -p &
serveur=$!
trap 'wineserver -k 2> /dev/null || true; wait "$serveur" 2> /dev/null || true' EXIT
wineboot < /dev/null >> "$essai/wineboot.log" 2>&1
c="$WINEPREFIX/drive_c"
programme="$c/Program Files (x86)/Veskor"

etape "installation"
wine msiexec /i "$(winepath -w "$msi")" /qn < /dev/null > "$essai/installation.log" 2>&1 || echec "msiexec /i : code $?"
msiinfo export "$msi" File | tail -n +4 | cut -f3 | sort > "$essai/fichiers-paquet.txt"
[ -s "$essai/fichiers-paquet.txt" ] || echec "le paquet ne liste aucun fichier"
( cd "$programme" && find . -type f -printf '%f\n'; ) > "$essai/installes.txt"
[ -f "$c/ProgramData/ombrelis/veskor/rapportTechnique.xsl" ] && echo rapportTechnique.xsl >> "$essai/installes.txt"
sort -o "$essai/installes.txt" "$essai/installes.txt"
diff "$essai/fichiers-paquet.txt" "$essai/installes.txt" > /dev/null ||
  echec "fichiers installés différents de ceux du paquet : $(diff "$essai/fichiers-paquet.txt" "$essai/installes.txt" | tr '\n' ' ')"
file "$programme/veskor.exe" | grep -q 'PE32 executable (GUI) Intel 80386' || echec "veskor.exe : $(file -b "$programme/veskor.exe")"
for exe in veskor-rapport.exe veskor-sonde.exe; do
  file "$programme/$exe" | grep -q 'PE32 executable (console) Intel 80386' || echec "$exe : $(file -b "$programme/$exe")"
done
[ -s "$programme/translations/qtbase_fr.qm" ] || echec "traduction de Qt absente (translations\\qtbase_fr.qm)"
for exe in veskor.exe veskor-rapport.exe veskor-sonde.exe; do
  osslsigncode verify -CAfile "$ac" -in "$programme/$exe" > /dev/null 2>&1 || echec "$exe n'est pas signé par l'autorité d'essai"
done
find "$c" -iname 'Veskor.lnk' | grep -q . || echec "raccourci du menu Démarrer absent"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s < /dev/null 2> /dev/null |
  grep -q 'DisplayName.*Veskor' || echec "entrée de désinstallation absente"

etape "veskor-rapport.exe --sortie"
code=0
timeout 600 wine "$programme/veskor-rapport.exe" --sortie 'C:\sortie-rapport' < /dev/null > "$essai/rapport.log" 2>&1 || code=$?
[ "$code" -eq 1 ] || echec "veskor-rapport.exe : code $code au lieu de 1 (poste vide) ; $(tail -3 "$essai/rapport.log" | tr '\n' ' ')"
for f in rapport.xml rapport.html; do
  [ -s "$c/sortie-rapport/$f" ] || echec "veskor-rapport.exe n'a pas écrit $f"
done
grep -q '<h1>' "$c/sortie-rapport/rapport.html" || echec "rapport.html sans titre : la feuille de style installée n'a pas été lue"
trace_rapport=$(ls "$c"/users/*/Temp/traceVeskor.txt 2> /dev/null | head -1)
[ -n "$trace_rapport" ] || echec "veskor-rapport.exe n'a pas écrit de trace"
if grep -a -E 'veskor-sonde (absent|inutilisable|ne d)' "$trace_rapport" > /dev/null; then
  echec "les bibliothèques n'ont pas été vérifiées par veskor-sonde.exe : $(grep -a 'veskor-sonde' "$trace_rapport" | head -2 | tr '\n' ' ')"
fi

etape "veskor.exe -platform offscreen"
# Avec un argument, veskor.exe écrit sa trace dans son répertoire courant.
mkdir -p "$essai/veskor"
rm -f "$essai/veskor/traceVeskor.txt"
(cd "$essai/veskor" && exec wine "$programme/veskor.exe" -platform offscreen < /dev/null > "$essai/veskor.log" 2>&1) &
veskor=$!
fini=0
for _ in $(seq 600); do
  if grep -qs '<MainDialog::endDiagnostic' "$essai/veskor/traceVeskor.txt"; then
    fini=1
    break
  fi
  kill -0 "$veskor" 2> /dev/null || break
  sleep 1
done
wine taskkill /f /im veskor.exe < /dev/null > /dev/null 2>&1 || true
wait "$veskor" 2> /dev/null || true
[ "$fini" -eq 1 ] || echec "veskor.exe n'a pas fini son diagnostic (trace : $(tail -3 "$essai/veskor/traceVeskor.txt" 2> /dev/null | tr '\n' ' '))"

etape "désinstallation"
wine msiexec /x "$(winepath -w "$msi")" /qn < /dev/null > "$essai/desinstallation.log" 2>&1 || echec "msiexec /x : code $?"
reste=$( (find "$programme" -type f 2> /dev/null; ls "$c/ProgramData/ombrelis/veskor/rapportTechnique.xsl" 2> /dev/null;
          find "$c" -iname 'Veskor.lnk') | head -5)
[ -z "$reste" ] || echec "fichiers restés après la désinstallation : $reste"
echo "paquet : installation, exécution et désinstallation réussies"
