# L'essai du paquet sous Wine, suite (sourcé par scripts/essai-paquet-windows.sh, sur le préfixe vidé
# par la désinstallation) : le poste d'un service d'assistance. Propriétés de msiexec, mise à jour
# par le programme installé lui-même, refus d'une version plus ancienne, veskor.ini changé par le
# service et gardé à la désinstallation.

# Une version plus récente : la mineure suivante (1.32.02 donne 1.33.00).
IFS=. read -r majeure mineure _ <<< "$version"
version_maj="$majeure.$(printf '%02d' $((10#$mineure + 1))).00"
temp_utilisateur() { ls -d "$c"/users/*/Temp 2> /dev/null | grep -v '/users/Public/' | head -1; }

# Un écran (Xvfb) pour le programme mené au clavier. Wine choisit son pilote graphique au démarrage de
# son bureau : le serveur de Wine est redémarré, ses programmes voient désormais cet écran.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$essai/xvfb-ecran" > "$essai/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null || true; wineserver -k 2> /dev/null || true' EXIT
attend_trace "$essai/xvfb-ecran" "" 30 || echec "Xvfb ne dit pas son écran : $(tail -2 "$essai/xvfb.log")"
DISPLAY=":$(tr -d '\n' < "$essai/xvfb-ecran")"
export DISPLAY
wineserver -k 2> /dev/null || true
wineserver -w
wineserver -f -p > /dev/null 2>&1 &

etape "propriétés de msiexec : une valeur qu'une ligne d'ini ne porte pas est refusée"
code=0
wine msiexec /i "$(winepath -w "$msi")" /qn "TEXTE=Assistance ; du lundi au vendredi" < /dev/null \
  > "$essai/refus-valeur.log" 2>&1 || code=$?
[ "$code" -ne 0 ] || echec "msiexec /i avec TEXTE contenant « ; » a réussi"
[ "$(entrees_veskor "$essai/entree.txt")" -eq 0 ] || echec "installé malgré une valeur refusée"
[ ! -e "$programme/veskor.exe" ] && [ ! -e "$c/ProgramData/ombrelis/veskor/veskor.ini" ] ||
  echec "fichiers posés malgré une valeur refusée"

etape "version $version_maj publiée par le serveur de mise à jour de remplacement"
nouveau="$essai/paquet-$version_maj"
publie="$essai/publie"
rm -rf "$nouveau" "$publie"
cp -a "$construction/paquet" "$nouveau"
# Un fichier que seule la nouvelle version livre.
printf 'Veskor %s\r\n' "$version_maj" > "$nouveau/programme/nouveautes.txt"
mkdir -p "$publie/veskor"
"$racine/scripts/msi-windows.sh" "$version_maj" "$nouveau" "$publie/veskor/veskor-$version_maj.msi" ||
  echec "paquet $version_maj non fabriqué"
printf '%s\r\nveskor-%s.msi\r\n' "$version_maj" "$version_maj" > "$publie/veskor/version.txt"
kit=$(sed -n 's/^VESKOR_KIT_QT:PATH=//p' "$construction/CMakeCache.txt")
WINEPATH="Z:$kit/bin;Z:/usr/lib/gcc/i686-w64-mingw32/12-posix;Z:/usr/i686-w64-mingw32/lib" \
  wine "$construction/tests/outils/serveur-maj.exe" "$(winepath -w "$publie")" \
  "$(winepath -w "$essai/adresse-maj.txt")" < /dev/null > "$essai/serveur-maj.log" 2>&1 &
serveur_maj=$!
attend_trace "$essai/adresse-maj.txt" "http" 120 || echec "serveur-maj.exe ne dit pas son adresse : $(tail -2 "$essai/serveur-maj.log")"
adresse=$(tr -d '\r\n' < "$essai/adresse-maj.txt")

etape "installation de $version avec les propriétés d'un service d'assistance"
telephone="01 23 45 67 89"
texte="Assistance informatique du centre, du lundi au samedi de 8h à 19h."
envoi="https://assistance.exemple/veskor/rapports"
wine msiexec /i "$(winepath -w "$msi")" /qn "URL_MAJ=$adresse" "TELEPHONE=$telephone" "TEXTE=$texte" \
  "SERVEUR_ENVOI=$envoi" < /dev/null > "$essai/installation-assistance.log" 2>&1 || echec "msiexec /i avec propriétés : code $?"
ini="$c/ProgramData/ombrelis/veskor/veskor.ini"
# L'exemple, les quatre valeurs données à la place des siennes.
sed -e "/^\[MAJ\]/,/^\[/ s|^url=.*|url=$adresse|" -e "/^\[SAV\]/,/^\[/ s|^telephone=.*|telephone=$telephone|" \
  -e "/^\[SAV\]/,/^\[/ s|^texte=.*|texte=$texte|" -e "/^\[SAV\]/,/^\[/ s|^serveurEnvoi=.*|serveurEnvoi=$envoi|" \
  "$racine/ressources/veskor.ini" > "$essai/veskor.ini.attendu"
diff <(tr -d '\r' < "$ini") "$essai/veskor.ini.attendu" > /dev/null ||
  echec "veskor.ini sans les propriétés données : $(diff <(tr -d '\r' < "$ini") "$essai/veskor.ini.attendu" | tr '\n' ' ')"
entrees_veskor "$essai/entree.txt" > /dev/null
[ "$(valeur_entree "$essai/entree.txt" HelpTelephone)" = "$telephone" ] ||
  echec "HelpTelephone : « $(valeur_entree "$essai/entree.txt" HelpTelephone) » au lieu de « $telephone »"
cp "$ini" "$essai/veskor.ini.assistance"

etape "mise à jour par veskor.exe : $version → $version_maj"
# Le signataire d'essai est approuvé par le poste, comme un éditeur l'est par le magasin de la machine.
approuve_autorite "$ac"
temp=$(temp_utilisateur)
trace="$temp/traceVeskor.txt"
rm -f "$trace"
# Une fenêtre peinte pour de vrai : Qt choisit ses fonctions de dessin d'après les jeux d'instructions
# que le processeur annonce, et qemu-i386 (scripts/wine32.sh) annonce AVX sans l'exécuter. Le dessin
# s'en passe ici, quel que soit le processeur (Wine donne WINEQT_* au programme sous le nom QT_*).
WINEQT_NO_CPU_FEATURE="avx avx2 avx512f fma f16c bmi bmi2" \
  wine "$programme/veskor.exe" < /dev/null > "$essai/veskor-maj.log" 2>&1 &
veskor_maj=$!
attend_trace "$trace" "<MainDialog::endDiagnostic" 600 ||
  echec "veskor.exe n'a pas fini son diagnostic : $(tail -3 "$trace" 2> /dev/null | tr '\n' ' ')"
# Au clavier, comme une personne : Alt ouvre la barre de menus, Bas le menu Veskor, Entrée choisit
# « Mettre à jour », puis Entrée répond « Oui » à la confirmation.
# La fenêtre principale ; celle de la progression, qui porte un titre voisin, disparaît juste avant.
fenetre=""
for _ in $(seq 60); do
  fenetre=$(xdotool search --onlyvisible --name '^Diagnostic Ardenza version' 2> /dev/null | head -1 || true)
  [ -z "$fenetre" ] || break
  sleep 1
done
[ -n "$fenetre" ] || echec "fenêtre de veskor.exe introuvable"
xdotool windowfocus --sync "$fenetre" 2> /dev/null || echec "fenêtre de veskor.exe disparue"
sleep 1
for touche in alt Down Return; do
  xdotool key "$touche"
  sleep 1
done
attend_trace "$trace" ">UpdateDialog::confirme" 60 ||
  echec "« Mettre à jour » n'a pas été choisi : $(grep -a 'UpdateManager\|updateSoftware' "$trace" | tail -4 | tr '\n' ' ')"
sleep 2
xdotool key Return
attend_trace "$trace" "lancement du msi effectue" 300 ||
  echec "le paquet n'a pas été remis à l'installeur : $(grep -a 'UpdateDialog\|msi\|télechargement' "$trace" | tail -4 | tr '\n' ' ')"
# Le programme se termine ; l'installeur remplace la version installée.
for _ in $(seq 120); do kill -0 "$veskor_maj" 2> /dev/null || break; sleep 1; done
kill -0 "$veskor_maj" 2> /dev/null && echec "veskor.exe ne s'est pas terminé après avoir lancé l'installeur"
installee=""
for _ in $(seq 120); do
  if [ "$(entrees_veskor "$essai/entree.txt")" -eq 1 ] &&
    [ "$(valeur_entree "$essai/entree.txt" DisplayVersion)" = "$version_maj" ] &&
    ! pgrep -f -i 'msiexec' > /dev/null; then
    installee=1
    break
  fi
  sleep 5
done
[ -n "$installee" ] || echec "$version_maj non installée par la mise à jour : $(tr '\n' ' ' < "$essai/entree.txt")"
[ "$(entrees_veskor "$essai/entree.txt")" -eq 1 ] || echec "plusieurs entrées de désinstallation après la mise à jour"
[ -f "$programme/nouveautes.txt" ] || echec "fichier de la version $version_maj absent"
cmp -s "$ini" "$essai/veskor.ini.assistance" || echec "veskor.ini changé par la mise à jour"
[ "$(valeur_entree "$essai/entree.txt" HelpTelephone)" = "$telephone" ] ||
  echec "HelpTelephone après la mise à jour : « $(valeur_entree "$essai/entree.txt" HelpTelephone) »"
ls -d "$temp"/veskor-maj-* > /dev/null 2>&1 || echec "aucun paquet téléchargé dans TEMP"
code=0
timeout 600 wine "$programme/veskor-rapport.exe" --sortie 'C:\sortie-maj' < /dev/null > "$essai/rapport-maj.log" 2>&1 || code=$?
[ "$code" -le 1 ] || echec "veskor-rapport.exe $version_maj : code $code"
if ls -d "$temp"/veskor-maj-* > /dev/null 2>&1; then
  echec "paquet téléchargé resté dans TEMP : $(ls -d "$temp"/veskor-maj-* | tr '\n' ' ')"
fi
rm -rf "$c/sortie-maj"
kill "$serveur_maj" 2> /dev/null || true

etape "une version plus ancienne est refusée"
code=0
wine msiexec /i "$(winepath -w "$msi")" /qn /l*v "$(winepath -w "$essai/retour.log")" < /dev/null \
  > "$essai/retour.console" 2>&1 || code=$?
[ "$code" -ne 0 ] || echec "msiexec /i $version par-dessus $version_maj a réussi"
[ "$(entrees_veskor "$essai/entree.txt")" -eq 1 ] && [ "$(valeur_entree "$essai/entree.txt" DisplayVersion)" = "$version_maj" ] ||
  echec "$version_maj n'est plus seule installée : $(tr '\n' ' ' < "$essai/entree.txt")"
[ -f "$programme/nouveautes.txt" ] || echec "fichiers de $version_maj touchés par le refus"
# Le refus vient de la condition de lancement qui porte le message en français (le journal de Wine
# ne la recopie pas, Windows la montre ou l'écrit dans le sien).
message="Une version plus récente de Veskor est déjà installée sur ce poste."
msiinfo export "$msi" LaunchCondition | grep -qF "$(printf 'NOT WIX_DOWNGRADE_DETECTED\t%s' "$message")" ||
  echec "le paquet $version ne refuse pas une version plus récente avec « $message »"
grep -aq 'LaunchConditions' "$essai/retour.log" || echec "refus sans passer par les conditions de lancement"

etape "veskor.ini changé par le service d'assistance : gardé par la désinstallation"
sed -i 's/^texte=.*/texte=Texte propre au centre, changé après l'"'"'installation.\r/' "$ini"
cp "$ini" "$essai/veskor.ini.change"
wine msiexec /x "$(winepath -w "$publie/veskor/veskor-$version_maj.msi")" /qn < /dev/null \
  > "$essai/desinstallation-maj.log" 2>&1 || echec "msiexec /x $version_maj : code $?"
cmp -s "$ini" "$essai/veskor.ini.change" || echec "veskor.ini changé par le service retiré ou modifié"
reste=$( (find "$programme" "$c/ProgramData/ombrelis" -mindepth 0 2> /dev/null | grep -v -x -F -e "$ini" \
  -e "$c/ProgramData/ombrelis" -e "$c/ProgramData/ombrelis/veskor"; find "$c" -iname 'Veskor.lnk') | head -5)
[ -z "$reste" ] || echec "restés après la désinstallation de $version_maj : $reste"
[ "$(entrees_veskor "$essai/entree.txt")" -eq 0 ] || echec "entrée de désinstallation restée"
rm -rf "$c/ProgramData/ombrelis"
