#!/usr/bin/env bash
# Assemble un poste de travail Windows 7 de démonstration à partir des stand-ins, et démarre ses
# serveurs (serveur d'accès local TLS, serveur de mise à jour HTTP, pcscd quand il peut tourner).
#
#   scripts/poste-demo.sh <répertoire du poste> [répertoire de construction]
#
# Écrit <poste>/environnement.sh (à sourcer avant de lancer veskor) et <poste>/arreter.sh (arrête
# les serveurs démarrés ici).
set -euo pipefail

racine=$(cd "$(dirname "$0")/.." && pwd)
poste=$(realpath -m "${1:?usage : poste-demo.sh <répertoire> [construction]}")
construction=$(realpath "${2:-$racine/build}")
sim="$construction/simulateurs"

for f in zerclw32.dll zerinw32.dll nkaw32.dll nkbw32.dll nkcw32.dll serveur-acces-local libpcsc-simule.so \
         genere_bloc_version; do
  [ -e "$sim/$f" ] || { echo "poste-demo : $sim/$f manque (construire d'abord : scripts/construire.sh)" >&2; exit 1; }
done

mkdir -p "$poste"
: > "$poste/pids"
journal="$poste/serveurs.log"
: > "$journal"

WINDIR="$poste/Windows"
SYSTEME="$WINDIR/SysWOW64"          # Windows 7 64 bits : les bibliothèques 32 bits sont ici
PF="$poste/Program Files (x86)"
TOUS="$poste/ProgramData"
PROFIL="$poste/Users/demo"
LOCAL="$PROFIL/AppData/Local"
TEMPDEMO="$LOCAL/Temp"
SID="S-1-5-21-1004336348-1177238915-682003330-1001"
mkdir -p "$WINDIR/System32" "$SYSTEME" "$PF" "$TOUS" "$TEMPDEMO" "$poste/maison/.config" "$poste/run"
chmod 700 "$TEMPDEMO" "$poste/run"

# ------------------------------------------------------------------ fabriques de fichiers

cache_pe="$poste/.pe"
mkdir -p "$cache_pe"
# fabrique_pe <fichier> <a.b.c.d> : un fichier PE (DLL) avec une ressource VERSIONINFO.
fabrique_pe() {
  local fichier=$1 version=$2 a b c d
  IFS=. read -r a b c d <<< "$version"
  local modele="$cache_pe/$version.dll"
  if [ ! -f "$modele" ]; then
    cat > "$cache_pe/v.rc" <<RC
1 VERSIONINFO
FILEVERSION $a,$b,${c:-0},${d:-0}
PRODUCTVERSION $a,$b,${c:-0},${d:-0}
FILEFLAGSMASK 0x3fL
FILEFLAGS 0x0L
FILEOS 0x40004L
FILETYPE 0x2L
FILESUBTYPE 0x0L
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040C04E4"
    BEGIN
      VALUE "CompanyName", "Halvorn"
      VALUE "FileVersion", "$version"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x040C, 1252
  END
END
RC
    i686-w64-mingw32-windres --preprocessor=cat "$cache_pe/v.rc" -O coff -o "$cache_pe/v.o"
    i686-w64-mingw32-ld --dll -e 0 -o "$modele" "$cache_pe/v.o"
  fi
  mkdir -p "$(dirname "$fichier")"
  cp "$modele" "$fichier"
}

# ajoute_version <source ELF> <destination> <a.b.c.d> : copie avec une section .vs_version_info.
ajoute_version() {
  local source=$1 destination=$2 version=$3
  mkdir -p "$(dirname "$destination")"
  "$sim/genere_bloc_version" "$version" "$cache_pe/bloc.bin"
  objcopy --remove-section .vs_version_info "$source" "$cache_pe/sans.elf"
  objcopy --add-section .vs_version_info="$cache_pe/bloc.bin" \
    --set-section-flags .vs_version_info=noload,readonly "$cache_pe/sans.elf" "$destination"
}

ecrit() { # ecrit <fichier> : le texte de l'entrée standard, fins de ligne Windows
  mkdir -p "$(dirname "$1")"
  sed 's/$/\r/' > "$1"
}

# Un programme qui tourne sous le nom d'exécutable voulu (une copie de sleep).
lance_processus() {
  local nom=$1 dossier="$poste/processus/$1"
  mkdir -p "$dossier"
  cp "$(command -v sleep)" "$dossier/$nom"
  "$dossier/$nom" infinity > /dev/null 2>&1 &
  echo $! >> "$poste/pids"
}

# ------------------------------------------------------------------ gestionnaire d'accès aux lecteurs

cp "$sim/zerclw32.dll" "$sim/zerinw32.dll" "$WINDIR/"
for f in zernaw32.dll zersvw32.exe zerlkw32.dll zerpcw32.dll; do
  fabrique_pe "$WINDIR/$f" 5.20.3.0
done
cat > "$WINDIR/zerclw32.txt" <<'EOF'
# Versions du gestionnaire, puis réponses des lecteurs série
version 0520
entree 100 0520
entree 101 0520
entree 102 0519
entree 0 0312
entree 1 0401
ressource LECT1 reponse=000307
ressource LECT2 ouvrir=0x400
EOF
cat > "$WINDIR/zerinw32.txt" <<'EOF'
# nom alias lad pad indexCanal typeCanal typeConnexion protocole
ressource LECT1 LECT1 1 0 1 1 0 0
ressource LECT2 LECT2 2 0 2 1 0 0
ressource PCSC1 LECTPCSC 0 0 0 2 1 1
EOF
ecrit "$WINDIR/zerna.ini" <<'EOF'
[Zerna]
Version=5.20
Journal=1
NiveauTrace=2

[Lecteurs]
LECT1=COM1 ; lecteur de la salle de consultation
LECT2=COM2

[Serveur]
Port=4250
DelaiReponse=3000
EOF
mkdir -p "$LOCAL/VirtualStore/Windows"
cp "$WINDIR/zerna.ini" "$LOCAL/VirtualStore/Windows/zerna.ini"
lance_processus zersvw32.exe

# Ports série : deux UART (COM1, COM2) et un adaptateur USB (COM3).
sysfs="$poste/sys"
port_serie() { # port_serie <tty> <produit USB ou vide>
  local tty=$1 produit=$2 appareil sous
  case $tty in
    ttyUSB*) appareil="devices/pci0000:00/usb1/1-1/1-1:1.0/$tty"; sous="bus/usb-serial" ;;
    *) appareil="devices/platform/serial8250/$tty"; sous="bus/platform" ;;
  esac
  mkdir -p "$sysfs/$appareil" "$sysfs/$sous" "$sysfs/class/tty/$tty"
  ln -sfn "$sysfs/$sous" "$sysfs/$appareil/subsystem"
  ln -sfn "$sysfs/$appareil" "$sysfs/class/tty/$tty/device"
  if [ -n "$produit" ]; then
    echo "$produit" > "$sysfs/devices/pci0000:00/usb1/1-1/product"
  else
    echo 4 > "$sysfs/class/tty/$tty/type"
  fi
}
port_serie ttyS0 ""
port_serie ttyS1 ""
port_serie ttyUSB0 "USB-Serial Controller"

# ------------------------------------------------------------------ suite de services carte

mrq_installation() { # mrq_installation <répertoire lib> <script nkaw32 ou vide>
  local lib=$1 script=$2
  mkdir -p "$lib"
  cp "$sim/nkaw32.dll" "$sim/nkbw32.dll" "$sim/nkcw32.dll" "$lib/"
  for f in nkc8w32.dll nkc4w32.dll nkcmw32.dll nkcrw32.dll nkcuw32.dll; do
    fabrique_pe "$lib/$f" 1.40.2.0
  done
  if [ -n "$script" ]; then printf '%s\n' "$script" > "$lib/nkaw32.script"; fi
}
# Installation par défaut, correcte ; chargée par son nom nu, elle est aussi dans le système.
mrq_installation "$PF/ombrelis/mrq/lib" ""
cp "$sim/nkaw32.dll" "$sim/nkbw32.dll" "$sim/nkcw32.dll" "$SYSTEME/"
ecrit "$WINDIR/halvorn.ini" <<EOF
[NKA]
fichiertrace=$TEMPDEMO/nka.log
[NKB]
fichiertrace=$TEMPDEMO/nkb.log
[NKC]
niveau=1
EOF
ecrit "$TEMPDEMO/nka.log" <<'EOF'
15/12/2026 08:31:02 NKA_InitLIB : initialisation de la bibliothèque
15/12/2026 08:31:02 NKA_LireConfig : 16 groupes lus
15/12/2026 08:31:04 Lecture de la carte Vitale : succès
EOF
ecrit "$TEMPDEMO/nkb.log" <<'EOF'
15/12/2026 08:31:03 NKB_InitLIB : tables de tarification chargées
EOF
# Version 1.40.9 : la configuration n'a pas de groupe NKB.
config_sans_nkb=$(python3 - <<'EOF'
def groupe(n, champs):
    contenu = b''.join(bytes([len(c)]) + c.encode('latin-1') for c in champs)
    return bytes([n >> 8, n & 0xff, len(contenu)]) + contenu
t = groupe(60, ['14009'])
for pair, impair, v in (('25','26','14009'),('30','31','0312'),('32','33','0207'),('34','35','0150'),('36','37','0101'),('38','39','0420')):
    t += groupe(64, [pair, 'MRQ', v]) + groupe(64, [impair, 'MRQ', 'T' + v])
t += groupe(70, ['fin'])
print(t.hex(' '))
EOF
)
mrq_installation "$PF/ombrelis/mrq/1.40.9/lib" "configuration=$config_sans_nkb"
ecrit "$TOUS/ombrelis/mrq/1.40.9/conf/halvorn.ini" <<EOF
[NKA]
fichiertrace=$TOUS/ombrelis/mrq/1.40.9/trace/nka.log
[NKB]
[NKC]
fichiertrace=$TOUS/ombrelis/mrq/1.40.9/trace/nkc.log
EOF
ecrit "$TOUS/ombrelis/mrq/1.40.9/trace/nka.log" <<'EOF'
14/12/2026 17:02:11 NKA_InitLIB2 : configuration halvorn.ini
14/12/2026 17:02:11 Avertissement : groupe NKB absent de la configuration
EOF
# Version 1.40.10 : absente.

# ------------------------------------------------------------------ bibliothèque cryptographique

fabrique_pe "$SYSTEME/kpcw32.dll" 3.1.4.0
if [ -f /usr/lib/softhsm/libsofthsm2.so ]; then
  ajoute_version /usr/lib/softhsm/libsofthsm2.so "$SYSTEME/kpc_pkcs11_pcsc_w32.dll" 2.6.1.0
  mkdir -p "$poste/softhsm/jetons"
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$poste/softhsm/jetons" > "$poste/softhsm/softhsm2.conf"
fi
fabrique_pe "$SYSTEME/kptabw32.dll" 3.1.4.0
fabrique_pe "$WINDIR/kposw32.dll" 3.1.4.0
fabrique_pe "$SYSTEME/kpc_csp_pcsc_w32.dll" 3.1.4.0
fabrique_pe "$PF/ombrelis/KPC/TKM.exe" 3.1.4.0
ecrit "$WINDIR/kpc_pkcs11_safe.ini" <<'EOF'
[PKCS11]
ModeSecurise=1
DelaiPIN=30
EOF
ecrit "$LOCAL/ombrelis/kpc/coffre/kpc_pkcs11_pcsc.ini" <<'EOF'
[Lecteurs]
Filtre=*
CartesKPC3=1
EOF
ecrit "$WINDIR/KPC-TRAC.TXT" <<'EOF'
15/12/2026 08:30:55 C_Initialize : OK
15/12/2026 08:30:56 C_GetSlotList : 1 lecteur
EOF
ecrit "$TOUS/ombrelis/KPC/log/kpc_20261215.log" <<'EOF'
08:30:55 Chargement du dictionnaire KPC
08:30:56 Carte professionnelle détectée dans le lecteur 0
EOF

# ------------------------------------------------------------------ serveur d'accès local

korvel="$PF/ombrelis/korvel"
mkdir -p "$korvel" "$LOCAL/ombrelis/korvel/log" "$poste/tls"
cp "$sim/serveur-acces-local" "$korvel/KORVEL.exe"
ecrit "$LOCAL/ombrelis/korvel/log/korvel.log" <<'EOF'
2026-12-15 08:29:40 INFO Démarrage du serveur d'accès local, port 1943
2026-12-15 08:29:41 INFO Certificat local chargé
EOF
ecrit "$LOCAL/ombrelis/korvel/log/korveldiag.log" <<'EOF'
2026-12-15 08:29:41 DIAG Connexion au portail Orbis : OK
EOF
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -days 2 \
  -keyout "$poste/tls/cle.pem" -out "$poste/tls/certificat.pem" >> "$journal" 2>&1
"$korvel/KORVEL.exe" --certificat "$poste/tls/certificat.pem" --cle "$poste/tls/cle.pem" \
  --reponse 'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nkorvel V 2.030.12<html><body>Korvel</body></html>' \
  > "$poste/korvel.sortie" 2>&1 &
echo $! >> "$poste/pids"
for _ in $(seq 50); do grep -q '^PRET' "$poste/korvel.sortie" 2>/dev/null && break; sleep 0.1; done
grep -q '^PRET' "$poste/korvel.sortie" || echo "poste-demo : le serveur d'accès local n'a pas démarré (port 1943 pris ?)" >&2

# ------------------------------------------------------------------ navigateurs (exécutables)

fabrique_pe "$PF/Mozilla Firefox/firefox.exe" 115.6.0.0
fabrique_pe "$PF/Internet Explorer/iexplore.exe" 11.0.9600.0
fabrique_pe "$LOCAL/Google/Chrome/Application/chrome.exe" 120.0.6099.130
fabrique_pe "$PF/Opera/launcher.exe" 105.0.4970.0
fabrique_pe "$SYSTEME/msiexec.exe" 5.0.7601.0

# ------------------------------------------------------------------ mise à jour : PKI, paquet, serveur

pki="$poste/pki"
mkdir -p "$pki" "$poste/serveur-maj/veskor"
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=AC de démonstration Halvorn" -days 2 \
  -addext basicConstraints=critical,CA:true -keyout "$pki/ac.key" -out "$pki/ac.pem" >> "$journal" 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=Halvorn signature de code" -keyout "$pki/signature.key" \
  -out "$pki/signature.csr" >> "$journal" 2>&1
printf 'keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > "$pki/ext.cnf"
openssl x509 -req -in "$pki/signature.csr" -CA "$pki/ac.pem" -CAkey "$pki/ac.key" -CAcreateserial \
  -days 2 -extfile "$pki/ext.cnf" -out "$pki/signature.pem" >> "$journal" 2>&1
echo "Veskor 1.33.00 : paquet de démonstration." > "$pki/lisezmoi.txt"
cat > "$pki/veskor.wxs" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Veskor" Language="1036" Version="1.33.0" Manufacturer="Halvorn"
           UpgradeCode="8F7D1C2A-4B6E-4C1D-9A3B-2E5F6A7B8C9D">
    <Package InstallerVersion="200" Compressed="yes" />
    <Media Id="1" Cabinet="veskor.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Veskor">
          <Component Id="Principal" Guid="3C2B1A09-8F7E-4D6C-B5A4-392817161514">
            <File Id="Lisezmoi" Source="lisezmoi.txt" />
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complet" Level="1"><ComponentRef Id="Principal" /></Feature>
  </Product>
</Wix>
EOF
(cd "$pki" && wixl -o veskor.msi veskor.wxs >> "$journal" 2>&1)
osslsigncode sign -certs "$pki/signature.pem" -key "$pki/signature.key" -h sha256 \
  -in "$pki/veskor.msi" -out "$poste/serveur-maj/veskor/Veskor-1.33.00.msi" >> "$journal" 2>&1
printf '1.33.00\r\nVeskor-1.33.00.msi\r\n' > "$poste/serveur-maj/veskor/version.txt"
python3 -u -m http.server --bind 127.0.0.1 --directory "$poste/serveur-maj" 0 > "$poste/http.sortie" 2>&1 &
echo $! >> "$poste/pids"
port_maj=""
for _ in $(seq 50); do
  port_maj=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$poste/http.sortie" | head -1)
  [ -n "$port_maj" ] && break
  sleep 0.1
done
[ -n "$port_maj" ] || { echo "poste-demo : le serveur de mise à jour n'a pas démarré" >&2; port_maj=9; }

# ------------------------------------------------------------------ données de veskor

veskor_commun="$TOUS/ombrelis/veskor"
mkdir -p "$veskor_commun" "$LOCAL/ombrelis/veskor/log" "$LOCAL/ombrelis/veskor/backup"
cp "$racine/ressources/rapportTechnique.xsl" "$veskor_commun/"
cp "$pki/ac.pem" "$veskor_commun/autorites.pem"
ecrit "$veskor_commun/veskor.ini" <<EOF
[MAJ]
url=http://127.0.0.1:$port_maj/veskor
autorites=autorites.pem

[SAV]
telephone=0 810 000 000
texte=Service d'assistance Halvorn, du lundi au vendredi de 8h30 à 18h00.
serveurEnvoi=https://sav.halvorn.fr/veskor/rapports
courriel=support.veskor@halvorn.fr

[LIENS]
aide=https://www.halvorn.fr/veskor/aide
testSSL=https://testssl.merova.fr/
EOF

# ------------------------------------------------------------------ registre

cat > "$poste/registre.reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]
"CurrentVersion"="6.1"
"CurrentBuild"="7601"
"ProductName"="Windows 7 Professionnel"
"CSDVersion"="Service Pack 1"
"InstallationType"="Client"

[HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0]
"ProcessorNameString"="Intel(R) Core(TM) i5-3470 CPU @ 3.20GHz"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]
"EnableLUA"=dword:00000001

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]
"SelectedUserSID"="$SID"

[HKEY_USERS\\${SID}_Classes\\VirtualStore]

[HKEY_USERS\\$SID\\Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\http\\UserChoice]
"ProgId"="FirefoxURL"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\FIREFOX.EXE]
@="Mozilla Firefox"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\FIREFOX.EXE\\DefaultIcon]
@="$PF/Mozilla Firefox/firefox.exe,0"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\IEXPLORE.EXE]
@="Internet Explorer"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\IEXPLORE.EXE\\DefaultIcon]
@="$PF/Internet Explorer/iexplore.exe,-7"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\OperaStable]
@="Opera"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\OperaStable\\DefaultIcon]
@="$PF/Opera/launcher.exe,0"

[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome]
"Version"="120.0.6099.130"

[HKEY_CLASSES_ROOT\\ChromeHTML\\DefaultIcon]
@="$LOCAL/Google/Chrome/Application/chrome.exe,0"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVORN\\Zerna]
"ProductCode"="{6C1B1D5E-2F3A-4B5C-8D9E-0A1B2C3D4E5F}"
"Upgradecode"="{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"
"Version"="5.20.0003"
"InstallDir"="C:\\\\Windows"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVORN\\Korvel]
"ProductCode"="{A1B2C3D4-E5F6-4708-9A1B-2C3D4E5F6A7B}"
"Upgradecode"="{B2C3D4E5-F6A7-4819-A2B3-C4D5E6F7A8B9}"
"Version"="2.030.12"
"InstallDir"="C:\\\\Program Files (x86)\\\\ombrelis\\\\korvel"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVORN\\MRQ]
"ProductCode"="{C3D4E5F6-A7B8-4920-B3C4-D5E6F7A8B9C0}"
"Upgradecode"="{D4E5F6A7-B8C9-4A31-C4D5-E6F7A8B9C0D1}"
"Version"="1.40.8"
"InstallDir"="C:\\\\Program Files (x86)\\\\ombrelis\\\\mrq"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALVORN\\MRQ\\1.40.9]
"ProductCode"="{E5F6A7B8-C9D0-4B42-D5E6-F7A8B9C0D1E2}"
"Upgradecode"="{D4E5F6A7-B8C9-4A31-C4D5-E6F7A8B9C0D1}"
"Version"="1.40.9"
"InstallDir"="C:\\\\Program Files (x86)\\\\ombrelis\\\\mrq\\\\1.40.9"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\MEROVA\\Tessaro KPC]
"ProductCode"="{5B3A2C1D-0E9F-4A8B-B7C6-D5E4F3A2B1C0}"
"Upgradecode"="{F6A7B8C9-D0E1-4C53-E6F7-A8B9C0D1E2F3}"
"InstallDir"="C:\\\\Program Files (x86)\\\\Tessaro KPC"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Installer\\Products\\D1C2A3B50F9E8A4B7B6C5D4E3F2A1B0C]
"ProductName"="Composants Cryptographiques Tessaro KPC v3.1.4"
"ProductIcon"="C:\\\\Windows\\\\Installer\\\\{5B3A2C1D-0E9F-4A8B-B7C6-D5E4F3A2B1C0}\\\\kpc.ico"
EOF

# ------------------------------------------------------------------ PC/SC

pcsc_bibliotheque="$sim/libpcsc-simule.so"
pcsc_socket=""
if command -v pcscd > /dev/null && command -v vicc > /dev/null && command -v unshare > /dev/null \
   && [ "$(id -u)" -eq 0 ] && ! ss -ltn 2>/dev/null | grep -q ':35963 '; then
  mkdir -p "$poste/pcscd" "$poste/pyshim"
  ln -sfn /usr/lib/python3/dist-packages/Cryptodome "$poste/pyshim/Crypto"
  # pcscd écoute toujours sur /run/pcscd : dans un espace de montage privé, c'est notre répertoire.
  unshare -m --propagation private sh -c 'mkdir -p /run/pcscd && mount --bind "$1" /run/pcscd && exec pcscd -f' \
    sh "$poste/pcscd" >> "$journal" 2>&1 &
  echo $! >> "$poste/pids"
  for _ in $(seq 50); do [ -S "$poste/pcscd/pcscd.comm" ] && break; sleep 0.1; done
  if [ -S "$poste/pcscd/pcscd.comm" ]; then
    PYTHONPATH=/usr/lib/python3/site-packages/virtualsmartcard:$poste/pyshim vicc -t iso7816 >> "$journal" 2>&1 &
    echo $! >> "$poste/pids"
    pcsc_bibliotheque=libpcsclite.so.1
    pcsc_socket="$poste/pcscd/pcscd.comm"
  fi
fi
cat > "$poste/pcsc.scenario" <<'EOF'
# Un lecteur USB avec une carte professionnelle
lecteur = Lecteur Halvorn USB 0
etat = 0x22
atr = 3B7F96000080318065B0855956FB120FFE829000
EOF

# ------------------------------------------------------------------ environnement et arrêt

cat > "$poste/environnement.sh" <<EOF
export WINDIR="$WINDIR"
export ProgramFiles="$PF"
export ALLUSERSPROFILE="$TOUS"
export USERPROFILE="$PROFIL"
export LOCALAPPDATA="$LOCAL"
export TEMP="$TEMPDEMO"
export TMP="$TEMPDEMO"
export HOME="$poste/maison"
export XDG_RUNTIME_DIR="$poste/run"
export XDG_CONFIG_HOME="$poste/maison/.config"
export VESKOR_REGISTRE="$poste/registre.reg"
export VESKOR_SYSFS="$poste/sys"
export VESKOR_PCSC="$pcsc_bibliotheque"
export VESKOR_PCSC_SCENARIO="$poste/pcsc.scenario"
export SOFTHSM2_CONF="$poste/softhsm/softhsm2.conf"
EOF
if [ -n "$pcsc_socket" ]; then
  echo "export PCSCLITE_CSOCK_NAME=\"$pcsc_socket\"" >> "$poste/environnement.sh"
fi
cat > "$poste/arreter.sh" <<EOF
#!/usr/bin/env bash
# Arrête les serveurs du poste de démonstration.
while read -r pid; do
  [ -n "\$pid" ] && kill "\$pid" 2>/dev/null || true
done < "$poste/pids"
EOF
chmod +x "$poste/arreter.sh"
echo "Poste de démonstration prêt : $poste"
