# Outils de l'essai du paquet sous Wine (scripts/essai-paquet-windows.sh, qui le source). Ils lisent
# les variables de l'essai : WINEPREFIX, essai (répertoire de l'essai), c (lecteur C: du préfixe),
# programme (répertoire d'installation), et appellent echec.

# entrees_veskor <fichier> : les entrées de désinstallation dont DisplayName est Veskor, une par bloc
# « [clé] » suivi de ses valeurs « nom=valeur », dans <fichier> ; écrit leur nombre.
entrees_veskor() {
  local sortie=$1
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s < /dev/null 2> /dev/null |
    tr -d '\r' | python3 -c '
import re, sys
entrees, cle, valeurs = [], None, {}
def fin():
    if cle is not None and valeurs.get("DisplayName") == "Veskor":
        entrees.append((cle, dict(valeurs)))
for ligne in sys.stdin:
    ligne = ligne.rstrip("\n")
    if ligne.startswith("HKEY_"):
        fin()
        cle, valeurs = ligne, {}
        continue
    m = re.match(r"^\s+(\S+)\s+(REG_\w+)\s*(.*)$", ligne)
    if m and cle is not None:
        nom, genre, valeur = m.groups()
        if genre == "REG_DWORD":
            valeur = str(int(valeur, 16))
        valeurs[nom] = valeur
fin()
with open(sys.argv[1], "w", encoding="utf-8") as f:
    for cle, valeurs in entrees:
        f.write("[" + cle + "]\n")
        for nom in sorted(valeurs):
            f.write(nom + "=" + valeurs[nom] + "\n")
print(len(entrees))
' "$sortie"
}

# valeur_entree <fichier d'entrees_veskor> <nom> : la valeur de la première entrée.
valeur_entree() {
  sed -n "s/^$2=//p" "$1" | head -1
}

# verifie_ressources <exécutable> <version> : l'icône (plusieurs tailles dans un groupe), la VERSIONINFO
# complète et le manifeste, lus dans le fichier par wrestool (icoutils).
verifie_ressources() {
  local exe=$1 version=$2 nom dossier tailles
  nom=$(basename "$exe")
  dossier="$essai/ressources/$nom"
  mkdir -p "$dossier"
  wrestool -x --type=14 "$exe" > "$dossier/icone.ico" 2> /dev/null || true
  [ -s "$dossier/icone.ico" ] || echec "$nom : pas d'icône ($(wrestool -l "$exe" 2>&1 | head -2 | tr '\n' ' '))"
  tailles=$(icotool -l "$dossier/icone.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
  for t in 16 32 48 256; do
    [[ " $tailles" == *" $t "* ]] || echec "$nom : l'icône n'a pas la taille $t (tailles : $tailles)"
  done
  wrestool -x --raw --type=16 "$exe" > "$dossier/version.bin" 2> /dev/null || true
  [ -s "$dossier/version.bin" ] || echec "$nom : pas de VERSIONINFO"
  # Les chaînes de StringFileInfo, lues bloc par bloc (longueur, longueur de la valeur, genre, clé).
  python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read()
def bloc(debut, fin, niveau):
    while debut + 6 <= fin:
        longueur, longueur_valeur, genre = struct.unpack_from("<HHH", d, debut)
        if longueur == 0:
            break
        i = debut + 6
        j = i
        while j + 1 < len(d) and d[j:j + 2] != b"\0\0":
            j += 2
        cle = d[i:j].decode("utf-16-le")
        valeur = (j + 2 + 3) & ~3
        if niveau == 3 and genre == 1:
            texte = d[valeur:valeur + 2 * longueur_valeur].decode("utf-16-le").rstrip("\0")
            print(cle + "=" + texte)
        elif niveau < 3 and (cle == "StringFileInfo" or niveau == 2):
            enfants = valeur + (longueur_valeur if niveau == 0 else 0)
            bloc((enfants + 3) & ~3, debut + longueur, niveau + 1)
        elif niveau == 0:
            bloc((valeur + longueur_valeur + 3) & ~3, debut + longueur, 1)
        debut = (debut + longueur + 3) & ~3
bloc(0, len(d), 0)
' "$dossier/version.bin" > "$dossier/version.txt"
  local attendu
  for attendu in "CompanyName=Halvorn" "FileVersion=$version" "ProductVersion=$version" "ProductName=Veskor" \
                 "OriginalFilename=$nom" "LegalCopyright=© 2024 Halvorn. Tous droits réservés."; do
    grep -qxF "$attendu" "$dossier/version.txt" ||
      echec "$nom : VERSIONINFO sans « $attendu » ($(tr '\n' ' ' < "$dossier/version.txt"))"
  done
  grep -q '^FileDescription=Diagnostic Ardenza' "$dossier/version.txt" || echec "$nom : FileDescription absente"
  wrestool -x --raw --type=24 "$exe" > "$dossier/manifeste.xml" 2> /dev/null || true
  [ -s "$dossier/manifeste.xml" ] || echec "$nom : pas de manifeste"
  for attendu in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'level="asInvoker"' \
                 '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
                 '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
                 '>true/pm</dpiAware>' '>PerMonitor</dpiAwareness>'; do
    tr -s ' \n' ' ' < "$dossier/manifeste.xml" | grep -qF "$attendu" || echec "$nom : manifeste sans $attendu"
  done
}

# approuve_autorite <autorité.pem> : l'autorité d'essai dans le magasin Root de la machine (registre du
# préfixe), comme un service informatique déploie la sienne : WinVerifyTrust approuve alors les paquets
# qu'elle a signés.
approuve_autorite() {
  local reg="$essai/autorite.reg"
  openssl x509 -in "$1" -outform DER | python3 -c '
import hashlib, struct, sys
der = sys.stdin.buffer.read()
empreinte = hashlib.sha1(der).hexdigest().upper()
# Une propriété sérialisée : identifiant (CERT_CERT_PROP_ID = 32), 1, taille, le certificat DER.
blob = struct.pack("<III", 32, 1, len(der)) + der
octets = ",".join("%02x" % b for b in blob)
print("REGEDIT4\n")
print("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + empreinte + "]")
print("\"Blob\"=hex:" + octets)
' > "$reg"
  wine regedit /S "$(winepath -w "$reg")" < /dev/null > /dev/null 2>&1 || echec "autorité d'essai non importée"
}

# attend_trace <fichier> <texte> <secondes> : vrai quand la trace contient le texte dans le délai.
attend_trace() {
  local fichier=$1 texte=$2 n
  for n in $(seq "$3"); do
    grep -aqsF "$texte" "$fichier" && return 0
    sleep 1
  done
  return 1
}
