#!/usr/bin/env bash
# Essai du paquet veskor-<version>.msi sous Wine, dans un préfixe neuf (WoW64, poste vide) :
#   1. msiexec /i l'installe : les trois exécutables sont des PE32 (Intel 80386) signés, portant icône,
#      VERSIONINFO et manifeste, veskor.exe n'exporte rien de libxml2 ni de libxslt ; chaque fichier du
#      paquet est en place, avec la feuille de style, la traduction de Qt, le raccourci, veskor.ini
#      (l'exemple, sans propriété donnée) et une seule entrée de désinstallation (icône, taille, téléphone
#      du support, emplacement) ;
#   2. veskor-rapport.exe --sortie écrit rapport.xml et rapport.html et sort avec 1 (poste vide), sans
#      constat sur veskor.ini, ses vérifications de bibliothèques passant par veskor-sonde.exe ;
#   3. veskor.exe (hors écran) mène son diagnostic jusqu'au bout (la trace le dit) ;
#   4. sur un poste fait des fichiers et du processus de Zerna, de Tessaro KPC, de deux
#      installations de la suite de services carte et d'un gestionnaire de cartes à puce (winscard.dll)
#      avec un lecteur (stand-ins PE 32 bits de la construction, dans les répertoires Windows, système
#      et des programmes), veskor-rapport.exe lit les versions du client et le lecteur par
#      veskor-sonde.exe ; puis chaque défaut injecté dans zerclw32.dll, le module PKCS#11, nkaw32.dll
#      ou winscard.dll (plantage, abandon, sortie, blocage) devient le constat de son composant ou des
#      lecteurs, un blocage est constaté dans le délai des bibliothèques plus 2 s, et le reste du
#      diagnostic est celui du poste sans défaut ;
#   5. veskor-rapport.exe --envoyer envoie le rapport au service d'assistance (veskor-accueil de la
#      construction Linux, sur la boucle locale, son autorité d'essai dans veskor.ini) : refusé avec
#      une autre autorité (code 4, le rapport gardé), envoyé ensuite par --envoyer-en-attente, puis un
#      nouveau rapport, chacun à l'assistance sous le reçu affiché ;
#   6. msiexec /x le retire : plus aucun des fichiers installés, ni veskor.ini resté tel quel, ni le
#      dossier ombrelis devenu vide ;
#   7. comme un service d'assistance : une valeur qu'une ligne d'ini ne peut porter est refusée ;
#      msiexec /i avec URL_MAJ, TELEPHONE, TEXTE et SERVEUR_ENVOI les met dans veskor.ini et le
#      téléphone dans l'entrée de désinstallation ;
#   8. une version plus récente, faite ici et publiée par le serveur de mise à jour de remplacement
#      (serveur-maj.exe), est installée par le programme lui-même (veskor.exe, mené au clavier sous
#      Xvfb : « Mettre à jour », « Oui ») : une seule entrée de désinstallation, celle de la nouvelle
#      version, ses fichiers, veskor.ini inchangé ; le paquet téléchargé quitte TEMP au lancement
#      suivant ; l'ancienne version est ensuite refusée (message en français) ;
#   9. veskor.ini changé par le service d'assistance reste après msiexec /x, et lui seul.
#   scripts/essai-paquet-windows.sh <répertoire de construction Windows>
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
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
# shellcheck source=essai-paquet-windows-outils.sh
source "$racine/scripts/essai-paquet-windows-outils.sh"
version=$(basename "$msi" .msi)
version=${version#veskor-}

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

etape "ressources des exécutables"
for exe in veskor.exe veskor-rapport.exe veskor-sonde.exe; do verifie_ressources "$programme/$exe" "$version"; done
exportes=$(i686-w64-mingw32-objdump -p "$programme/veskor.exe" | grep -c -E '\] (xml|xslt|exslt|html|xpath)' || true)
[ "$exportes" -eq 0 ] || echec "veskor.exe exporte $exportes fonctions de libxml2 et libxslt"

etape "entrée de désinstallation"
ini="$c/ProgramData/ombrelis/veskor/veskor.ini"
[ "$(entrees_veskor "$essai/entree.txt")" -eq 1 ] || echec "pas une seule entrée de désinstallation : $(tr '\n' ' ' < "$essai/entree.txt")"
[ "$(valeur_entree "$essai/entree.txt" DisplayVersion)" = "$version" ] || echec "DisplayVersion n'est pas $version"
[ "$(valeur_entree "$essai/entree.txt" Publisher)" = "Halvorn" ] || echec "Publisher n'est pas Halvorn"
[ "$(valeur_entree "$essai/entree.txt" InstallLocation)" = 'C:\Program Files (x86)\Veskor\' ] ||
  echec "InstallLocation : $(valeur_entree "$essai/entree.txt" InstallLocation)"
telephone_exemple=$(sed -n 's/^telephone=//p' "$racine/ressources/veskor.ini")
[ "$(valeur_entree "$essai/entree.txt" HelpTelephone)" = "$telephone_exemple" ] ||
  echec "HelpTelephone : « $(valeur_entree "$essai/entree.txt" HelpTelephone) » au lieu de celui de veskor.ini"
icone=$(valeur_entree "$essai/entree.txt" DisplayIcon)
[ -n "$icone" ] && [ -s "$(winepath -u "${icone%,*}")" ] || echec "DisplayIcon absente ou sans fichier : $icone"
taille=$(valeur_entree "$essai/entree.txt" EstimatedSize)
installe_ko=$(du -sk "$programme" | cut -f1)
[ -n "$taille" ] && [ "$taille" -ge $((installe_ko / 2)) ] && [ "$taille" -le $((installe_ko * 2)) ] ||
  echec "EstimatedSize : « $taille » Ko pour $installe_ko Ko installés"

etape "configuration du poste (sans propriété : l'exemple)"
[ -f "$ini" ] || echec "veskor.ini non installé"
diff <(tr -d '\r' < "$ini") "$racine/ressources/veskor.ini" > /dev/null ||
  echec "veskor.ini installé sans propriété n'est pas l'exemple : $(diff <(tr -d '\r' < "$ini") "$racine/ressources/veskor.ini" | head -4 | tr '\n' ' ')"

etape "veskor-rapport.exe --sortie"
code=0
timeout 600 wine "$programme/veskor-rapport.exe" --sortie 'C:\sortie-rapport' < /dev/null > "$essai/rapport.log" 2>&1 || code=$?
[ "$code" -eq 1 ] || echec "veskor-rapport.exe : code $code au lieu de 1 (poste vide) ; $(tail -3 "$essai/rapport.log" | tr '\n' ' ')"
iconv -f WINDOWS-1252 -t UTF-8 "$essai/rapport.log" | grep -q 'Mauvais paramétrage' &&
  echec "veskor-rapport.exe : $(iconv -f WINDOWS-1252 -t UTF-8 "$essai/rapport.log" | grep 'Mauvais paramétrage')"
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
# taskkill de Wine ne voit pas toujours le processus : c'est le processus Unix qui est arrêté.
kill -9 "$veskor" 2> /dev/null || true
wait "$veskor" 2> /dev/null || true
[ "$fini" -eq 1 ] || echec "veskor.exe n'a pas fini son diagnostic (trace : $(tail -3 "$essai/veskor/traceVeskor.txt" 2> /dev/null | tr '\n' ' '))"

etape "poste de travail : Zerna, Tessaro KPC et leurs défauts"
w="$c/windows"
# Le répertoire système d'un programme 32 bits sous un Windows 64 bits.
systeme="$w/syswow64"
sim="$construction/simulateurs"
atelier="$essai/atelier"
mkdir -p "$atelier"
# ressource_version <version> : l'objet d'une ressource VERSIONINFO comme celle des fichiers de la
# suite, dans $atelier/version-<version>.o.
ressource_version() {
  local v=$1
  cat > "$atelier/version-$v.rc" << FIN
1 VERSIONINFO
FILEVERSION ${v//./,}
PRODUCTVERSION ${v//./,}
FILEOS 0x40004L
FILETYPE 0x2L
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040C04E4"
    BEGIN
      VALUE "CompanyName", "Halvorn"
      VALUE "FileVersion", "$v"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x040C, 1252
  END
END
FIN
  i686-w64-mingw32-windres --preprocessor=cat "$atelier/version-$v.rc" -O coff -o "$atelier/version-$v.o"
}
# fabrique_pe <fichier> <version> : une DLL vide qui porte cette version.
fabrique_pe() {
  mkdir -p "$(dirname "$1")"
  i686-w64-mingw32-ld --dll -e 0 -o "$1" "$atelier/version-$2.o"
}

# Zerna 5.20.1.3 : ses bibliothèques de remplacement et leurs scripts dans le répertoire Windows, ses
# autres fichiers versionnés, et son serveur, un programme versionné qui attend.
ressource_version 5.20.1.3
for f in zernaw32.dll zerlkw32.dll zerpcw32.dll; do fabrique_pe "$w/$f" 5.20.1.3; done
printf '#include <windows.h>\nint main(void) { Sleep(900000); return 0; }\n' > "$atelier/serveur.c"
i686-w64-mingw32-gcc-posix -O2 -o "$w/zersvw32.exe" "$atelier/serveur.c" "$atelier/version-5.20.1.3.o"
cp "$sim/zerclw32.dll" "$sim/zerinw32.dll" "$w/"
printf 'version G520\nentree 102 I102\nentree 0 L000\nentree 101 C101\nentree 100 S100\nentree 1 P001\n' > "$w/zerclw32.txt"
printf 'ressource PCSC0 Lecteur 0 0 0 2 1 1\n' > "$w/zerinw32.txt"
wine 'C:\windows\zersvw32.exe' < /dev/null > /dev/null 2>&1 &
serveur_zerna=$!

# Tessaro KPC 4.1.0.2 : les deux modules PKCS#11 sont le module de remplacement, le reste des DLL
# versionnées, dans le répertoire système et le répertoire Windows, et son utilitaire.
ressource_version 4.1.0.2
for m in kpc_pkcs11_pcsc_w32.dll kpc3_pkcs11_w32.dll; do
  cp "$sim/kpc_pkcs11_w32.dll" "$systeme/$m"
  printf 'version=5.2\n' > "$systeme/$m.script"
done
for f in kpcw32.dll kptabw32.dll kpc_csp_pcsc_w32.dll kpc3_csp_w32.dll; do fabrique_pe "$systeme/$f" 4.1.0.2; done
fabrique_pe "$w/kposw32.dll" 4.1.0.2
fabrique_pe "$c/Program Files (x86)/ombrelis/KPC/TKM.exe" 4.1.0.2

# La suite de services carte : l'installation par défaut (répertoire système et répertoire des
# programmes) et la 1.40.9 avec son halvorn.ini.
mrq="$c/Program Files (x86)/ombrelis/mrq"
for d in "$systeme" "$mrq/lib" "$mrq/1.40.9/lib"; do
  mkdir -p "$d"
  cp "$sim/nkaw32.dll" "$sim/nkbw32.dll" "$sim/nkcw32.dll" "$d/"
done
mkdir -p "$c/ProgramData/ombrelis/mrq/1.40.9/conf"
printf '[NKA]\r\nniveau=1\r\n' > "$c/ProgramData/ombrelis/mrq/1.40.9/conf/halvorn.ini"

# Le gestionnaire de cartes à puce : le winscard.dll de remplacement, avec un lecteur et sa carte, à
# la place de celui de Wine (qui n'est qu'une ébauche), préféré par WINEDLLOVERRIDES.
cp "$systeme/winscard.dll" "$atelier/winscard-wine.dll"
cp "$construction/tests/plateforme/winscard.dll" "$systeme/winscard.dll"
printf 'lecteur 0 22 3B7F96000080318065B0855956FB120FFE829000 Lecteur Halvorn USB 0\r\n' > "$w/winscard.txt"

# Le veskor.ini installé, son délai des bibliothèques changé pour l'essai du blocage puis rendu.
cp "$ini" "$atelier/veskor.ini.installe"

# diagnostique <nom> [faute] : veskor-rapport.exe sur ce poste ; sa sortie et son rapport XML
# dans $atelier/<nom>.
diagnostique() {
  local nom=$1 faute=${2:-} code=0 debut
  rm -rf "$c/sortie-$nom"
  debut=$(date +%s%3N)
  VESKOR_FAUTE="$faute" VESKOR_WINSCARD_SCRIPT='C:\windows\winscard.txt' WINEDLLOVERRIDES="winscard=n,b" \
    timeout 600 wine "$programme/veskor-rapport.exe" --sortie "C:\\sortie-$nom" \
    < /dev/null > "$atelier/$nom.console" 2>&1 || code=$?
  echo $(($(date +%s%3N) - debut)) > "$atelier/$nom.duree"
  # La console est dans le codage de Windows, à fins de ligne CRLF, le rapport XML en ISO-8859-1 :
  # tout est relu en UTF-8, à fins de ligne LF.
  iconv -f WINDOWS-1252 -t UTF-8 "$atelier/$nom.console" | tr -d '\r' > "$atelier/$nom.log"
  # La synthèse : les lignes avant par où commencer, les changements depuis le diagnostic précédent
  # et le réseau.
  sed -n '/^\(Par où commencer\|Changements depuis\|Premier diagnostic\|Test du réseau\)/q;p' \
    "$atelier/$nom.log" > "$atelier/$nom.synthese"
  grep -m1 '^Par où commencer : ' "$atelier/$nom.log" > "$atelier/$nom.premier" || true
  [ "$code" -eq 1 ] || [ "$code" -eq 0 ] ||
    echec "veskor-rapport.exe ($nom) : code $code ; $(tail -3 "$atelier/$nom.log" | tr '\n' ' ')"
  [ -s "$c/sortie-$nom/rapport.xml" ] || echec "veskor-rapport.exe ($nom) n'a pas écrit rapport.xml"
  iconv -f ISO-8859-1 -t UTF-8 "$c/sortie-$nom/rapport.xml" > "$atelier/$nom.xml"
}

diagnostique sans-faute
grep -q 'G520' "$atelier/sans-faute.xml" ||
  echec "la version du client Zerna (G520) n'a pas été lue : $(grep -a 'zerclw32\|veskor-sonde' "$atelier/sans-faute.log" | head -3 | tr '\n' ' ')"
grep -q 'La bibliothèque' "$atelier/sans-faute.xml" &&
  echec "constat de bibliothèque défaillante sans faute : $(grep 'La bibliothèque' "$atelier/sans-faute.xml" | head -2 | tr '\n' ' ')"
grep -q 'Zerna\|Tessaro\|lecteur\|cartes' "$atelier/sans-faute.synthese" &&
  echec "Zerna, Tessaro KPC ou les lecteurs en anomalie sans faute : $(tr '\n' ' ' < "$atelier/sans-faute.synthese")"
grep -q 'Lecteur Halvorn USB 0' "$atelier/sans-faute.xml" ||
  echec "le lecteur du winscard.dll de remplacement n'a pas été lu : $(grep -a 'winscard\|PC/SC' "$atelier/sans-faute.log" | head -3 | tr '\n' ' ')"

# verifie_faute <point d'entrée> <faute> <logiciel> <bibliothèque> <fin du constat>
verifie_faute() {
  local fonction=$1 faute=$2 logiciel=$3 bibliotheque=$4 attendu=$5 nom
  nom=faute-$fonction-${faute//:/-}
  diagnostique "$nom" "$fonction:$faute"
  grep -qx "Le logiciel $logiciel n'est pas correctement installé." "$atelier/$nom.synthese" ||
    echec "$fonction:$faute : $logiciel n'est pas dit mal installé : $(tr '\n' ' ' < "$atelier/$nom.synthese")"
  grep -qF "La bibliothèque $bibliotheque $attendu" "$atelier/$nom.xml" ||
    echec "$fonction:$faute : constat « La bibliothèque $bibliotheque $attendu » absent du rapport"
  # Le reste du diagnostic est celui du poste sans faute.
  diff <(grep -v "$logiciel" "$atelier/sans-faute.synthese") <(grep -v "$logiciel" "$atelier/$nom.synthese") > /dev/null ||
    echec "$fonction:$faute : le reste de la synthèse diffère du poste sans faute"
  # Par où commencer mène au logiciel atteint, ou reste au maillon rompu plus bas du poste sans faute.
  cmp -s "$atelier/sans-faute.premier" "$atelier/$nom.premier" || grep -qF "$logiciel" "$atelier/$nom.premier" ||
    echec "$fonction:$faute : par où commencer ne mène pas à $logiciel : $(cat "$atelier/$nom.premier")"
}
plante="s'est arrêtée brutalement pendant le test."
verifie_faute LireVersion plantage Zerna zerclw32.dll "$plante"
verifie_faute LireVersion abandon Zerna zerclw32.dll "$plante"
verifie_faute LireVersion sortie:7 Zerna zerclw32.dll "a mis fin au programme de test (code de sortie 7)."
verifie_faute C_Initialize plantage "Tessaro KPC" kpc3_pkcs11_w32.dll "$plante"
verifie_faute C_Initialize abandon "Tessaro KPC" kpc3_pkcs11_w32.dll "$plante"
verifie_faute C_GetInfo sortie:7 "Tessaro KPC" kpc3_pkcs11_w32.dll "a mis fin au programme de test (code de sortie 7)."
# Une installation de la suite n'a pas de ligne de synthèse : son constat n'est que dans le rapport.
diagnostique faute-NKA_LireConfig-abandon NKA_LireConfig:abandon
grep -qF "La bibliothèque nkaw32.dll $plante" "$atelier/faute-NKA_LireConfig-abandon.xml" ||
  echec "NKA_LireConfig:abandon : constat « La bibliothèque nkaw32.dll $plante » absent du rapport"
diff "$atelier/sans-faute.synthese" "$atelier/faute-NKA_LireConfig-abandon.synthese" > /dev/null ||
  echec "NKA_LireConfig:abandon : la synthèse diffère du poste sans faute"
# verifie_suite_et_lecteurs <faute> <fin du constat> : la même faute dans NKA_InitLIB2 (l'installation
# 1.40.9 de la suite, seule à l'appeler) et dans SCardEstablishContext, en un seul diagnostic : la
# sonde, redémarrée après la première, constate aussi la seconde.
usb="Le logiciel USB pour l'accès aux cartes ne fonctionne pas. Veuillez contacter le support technique."
verifie_suite_et_lecteurs() {
  local faute=$1 attendu=$2 nom
  nom=faute-NKA_InitLIB2-SCardEstablishContext-${faute//:/-}
  diagnostique "$nom" "NKA_InitLIB2:$faute,SCardEstablishContext:$faute"
  sed -n '/<nom>MRQ 1.40.9<\/nom>/,/<\/produit>/p' "$atelier/$nom.xml" |
    grep -qF "<commentaire>La bibliothèque nkaw32.dll $attendu</commentaire>" ||
    echec "NKA_InitLIB2:$faute : constat « La bibliothèque nkaw32.dll $attendu » absent de MRQ 1.40.9"
  sed -n '/<nom>MRQ<\/nom>/,/<\/produit>/p' "$atelier/$nom.xml" | grep -q 'La bibliothèque' &&
    echec "NKA_InitLIB2:$faute : l'installation par défaut de la suite, qui ne l'appelle pas, a un constat"
  sed -n '/<lecteurs>/,/<\/lecteurs>/p' "$atelier/$nom.xml" |
    grep -qF "<description>La bibliothèque winscard.dll $attendu</description>" ||
    echec "SCardEstablishContext:$faute : constat « La bibliothèque winscard.dll $attendu » absent des lecteurs"
  grep -q 'Lecteur Halvorn USB 0' "$atelier/$nom.xml" &&
    echec "SCardEstablishContext:$faute : un lecteur PC/SC est rapporté malgré la faute"
  grep -qxF "$usb" "$atelier/$nom.synthese" ||
    echec "SCardEstablishContext:$faute : lecteurs PC/SC non dits en anomalie : $(tr '\n' ' ' < "$atelier/$nom.synthese")"
  # Le reste : les mêmes logiciels et la même synthèse, hors lecteurs.
  diff <(grep -v 'lecteur\|cartes' "$atelier/sans-faute.synthese") <(grep -v 'lecteur\|cartes' "$atelier/$nom.synthese") > /dev/null ||
    echec "$faute : le reste de la synthèse diffère du poste sans faute : $(tr '\n' ' ' < "$atelier/$nom.synthese")"
}
verifie_suite_et_lecteurs plantage "$plante"
verifie_suite_et_lecteurs abandon "$plante"
# exit(3), le code de sortie d'abort() de msvcrt : une sortie, jamais une réussite ni un plantage.
verifie_suite_et_lecteurs sortie "a mis fin au programme de test (code de sortie 3)."

# Un blocage est dit au bout de [DIAGNOSTIC] delaiBibliotheque, et au plus 2 s plus tard.
sed -i 's/^delaiBibliotheque=[0-9]*/delaiBibliotheque=5/' "$ini"
grep -q '^delaiBibliotheque=5' "$ini" || echec "délai des bibliothèques non réglé dans veskor.ini"
# verifie_attentes <nom> : le dernier diagnostic, dont la trace dit quelles vérifications sont restées
# sans réponse, n'a duré qu'au plus 5 s (la limite) de plus par vérification, et 2 s en tout au-delà,
# que le plus long des diagnostics sans blocage (qui redémarrent eux aussi la sonde).
verifie_attentes() {
  local nom=$1 trace nombre duree reference
  trace=$(ls "$c"/users/*/Temp/traceVeskor.txt 2> /dev/null | head -1)
  nombre=$(grep -a -c 'veskor-sonde : .* : silence, ' "$trace" || true)
  [ "$nombre" -ge 1 ] || echec "$nom : aucune vérification sans réponse dans la trace"
  duree=$(cat "$atelier/faute-${nom//:/-}.duree")
  reference=$(cat "$atelier"/sans-faute.duree "$atelier"/faute-*-plantage.duree "$atelier"/faute-*-abandon.duree \
    "$atelier"/faute-*-sortie*.duree | sort -n | tail -1)
  [ "$duree" -le $((reference + nombre * 5000 + 2000)) ] ||
    echec "$nom : $duree ms, plus de $nombre × 5 s + 2 s au-delà des $reference ms d'un diagnostic sans blocage"
}
verifie_faute LireVersion blocage Zerna zerclw32.dll "ne répond plus après 5 secondes."
verifie_attentes LireVersion:blocage
verifie_faute C_GetInfo blocage "Tessaro KPC" kpc3_pkcs11_w32.dll "ne répond plus après 5 secondes."
verifie_attentes C_GetInfo:blocage
verifie_suite_et_lecteurs blocage "ne répond plus après 5 secondes."
verifie_attentes NKA_InitLIB2-SCardEstablishContext:blocage
cp "$atelier/veskor.ini.installe" "$ini"
kill -9 "$serveur_zerna" 2> /dev/null || true
wait "$serveur_zerna" 2> /dev/null || true
rm -f "$w"/zer*w32.* "$w/kposw32.dll" "$systeme"/kp*w32.dll* "$systeme"/kpc*_w32.dll*
rm -f "$systeme"/nk[abc]w32.dll "$w/winscard.txt"
cp "$atelier/winscard-wine.dll" "$systeme/winscard.dll"
rm -rf "$c/Program Files (x86)/ombrelis" "$c/ProgramData/ombrelis/mrq"

etape "veskor-rapport.exe --envoyer : le rapport au service d'assistance"
# Le service d'accueil de la construction Linux (scripts/accueil-essai.sh : autorité d'essai, base
# PostgreSQL jetable, veskor-accueil sur 127.0.0.1), joint depuis Wine par la boucle locale.
linux=${VESKOR_CONSTRUCTION_LINUX:-"$racine/build"}
[ -x "$linux/accueil/veskor-accueil" ] || echec "$linux/accueil/veskor-accueil manque (construire d'abord : scripts/construire.sh)"
accueil="$essai/accueil"
arrete_accueil() { "$racine/scripts/accueil-essai.sh" arrete "$accueil" > /dev/null 2>&1 || true; }
trap 'arrete_accueil; wineserver -k 2> /dev/null || true; wait "$serveur" 2> /dev/null || true' EXIT
"$racine/scripts/accueil-essai.sh" demarre "$accueil" --construction "$linux" > "$essai/accueil.log" 2>&1 ||
  echec "le service d'accueil ne démarre pas : $(tail -3 "$essai/accueil.log" | tr '\n' ' ')"
# shellcheck source=/dev/null
source "$accueil/environnement.sh"
# Le veskor.ini du poste, s'il en a un, est rendu après l'essai.
ini="$c/ProgramData/ombrelis/veskor/veskor.ini"
ini_avant=""
if [ -e "$ini" ]; then ini_avant="$atelier/veskor.ini.avant"; cp "$ini" "$ini_avant"; fi
# envoie <nom> <autorité> <arguments...> : veskor-rapport.exe avec veskor.ini envoyant au service ;
# sortie dans $atelier/<nom>.log, code dans $code.
envoie() {
  local nom=$1 autorite=$2
  shift 2
  sed -e "s|^serveurEnvoi=.*|serveurEnvoi=$VESKOR_ACCUEIL_URL|" "$racine/ressources/veskor.ini" > "$ini"
  sed -i "s|^courriel=.*|&\nautoriteEnvoi=$(winepath -w "$autorite" | sed 's/\\/\\\\/g')|" "$ini"
  code=0
  timeout 600 wine "$programme/veskor-rapport.exe" "$@" < /dev/null > "$atelier/$nom.console" 2>&1 || code=$?
  iconv -f WINDOWS-1252 -t UTF-8 "$atelier/$nom.console" | tr -d '\r' > "$atelier/$nom.log"
}
# Une autorité qui n'a pas signé le certificat du service : refusé, code 4, le rapport gardé.
envoie envoi-refuse "$ac" --envoyer --ticket WINE-4711 --sortie 'C:\sortie-envoi'
[ "$code" -eq 4 ] || echec "--envoyer avec une autre autorité : code $code au lieu de 4 ; $(tail -3 "$atelier/envoi-refuse.log" | tr '\n' ' ')"
grep -q "Le certificat du serveur d'envoi des rapports (127.0.0.1) n'est pas reconnu" "$atelier/envoi-refuse.log" ||
  echec "--envoyer avec une autre autorité : certificat non dit refusé ; $(tail -3 "$atelier/envoi-refuse.log" | tr '\n' ' ')"
[ "$("$racine/scripts/accueil-essai.sh" sql "$accueil" "SELECT count(*) FROM rapports")" = 0 ] ||
  echec "un rapport est arrivé malgré un certificat refusé"
# L'autorité d'essai du service : le rapport gardé part, puis un nouveau, chacun avec son reçu.
envoie envoi-attente "$VESKOR_ACCUEIL_AC" --envoyer-en-attente
[ "$code" -eq 0 ] || echec "--envoyer-en-attente : code $code ; $(tail -3 "$atelier/envoi-attente.log" | tr '\n' ' ')"
recu=$(sed -n "s/^Rapport reçu par l'assistance sous le numéro \(R-[0-9]\{4\}-[0-9]\{6\}\)$/\1/p" "$atelier/envoi-attente.log")
[ -n "$recu" ] || echec "--envoyer-en-attente : pas de reçu ; $(tr '\n' ' ' < "$atelier/envoi-attente.log")"
[ "$("$racine/scripts/accueil-essai.sh" sql "$accueil" "SELECT ticket FROM rapports WHERE recu = '$recu'")" = WINE-4711 ] ||
  echec "le rapport gardé n'est pas à l'assistance sous $recu"
envoie envoi "$VESKOR_ACCUEIL_AC" --envoyer --ticket WINE-4712 --sortie 'C:\sortie-envoi'
[ "$code" -eq 1 ] || echec "--envoyer : code $code au lieu de 1 (poste vide) ; $(tail -3 "$atelier/envoi.log" | tr '\n' ' ')"
recu=$(tail -1 "$atelier/envoi.log" | sed -n "s/^Rapport reçu par l'assistance sous le numéro \(R-[0-9]\{4\}-[0-9]\{6\}\)$/\1/p")
[ -n "$recu" ] || echec "--envoyer : la dernière ligne n'est pas le reçu ; $(tail -3 "$atelier/envoi.log" | tr '\n' ' ')"
[ "$("$racine/scripts/accueil-essai.sh" sql "$accueil" "SELECT ticket FROM rapports WHERE recu = '$recu'")" = WINE-4712 ] ||
  echec "le rapport envoyé n'est pas à l'assistance sous $recu"
[ "$("$racine/scripts/accueil-essai.sh" sql "$accueil" "SELECT count(*) FROM rapports")" = 2 ] ||
  echec "l'assistance n'a pas exactement les deux rapports envoyés"
rm -f "$ini"
[ -z "$ini_avant" ] || cp "$ini_avant" "$ini"
arrete_accueil

etape "désinstallation"
wine msiexec /x "$(winepath -w "$msi")" /qn < /dev/null > "$essai/desinstallation.log" 2>&1 || echec "msiexec /x : code $?"
reste=$( (find "$programme" "$c/ProgramData/ombrelis" 2> /dev/null; find "$c" -iname 'Veskor.lnk') | head -5)
[ -z "$reste" ] || echec "restés après la désinstallation : $reste"
[ "$(entrees_veskor "$essai/entree.txt")" -eq 0 ] || echec "entrée de désinstallation restée"
wine reg query 'HKLM\Software\Wow6432Node\Veskor' < /dev/null > /dev/null 2>&1 && echec "clé du registre HKLM\Software\Veskor restée"

# ---------------------------------------------------------------- le poste d'un service d'assistance
source "$racine/scripts/essai-paquet-windows-maj.sh"

echo "paquet : installation, exécution, mise à jour et désinstallation réussies"
