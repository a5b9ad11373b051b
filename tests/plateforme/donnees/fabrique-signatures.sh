#!/bin/sh
# Fabrique les fichiers signés des tests de signature, à la construction :
#   fabrique-signatures.sh <fichier PE non signé> <répertoire de sortie>
# Sortie : ac.pem (autorité), autre-ac.pem (une autre autorité), signe.dll (signé par une feuille
# de ac.pem), altere.dll (signe.dll dont un octet couvert par la signature a changé).
set -eu
source_pe=$1
sortie=$2
travail=$sortie/pki
rm -rf "$travail"
mkdir -p "$travail"
cd "$travail"

openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Autorite essai Veskor" -days 30 \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout ac.key -out ac.pem 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Autre autorite" -days 30 \
  -addext "basicConstraints=critical,CA:true" -keyout autre.key -out autre-ac.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=Editeur essai Veskor" -keyout feuille.key -out feuille.csr 2>/dev/null
printf 'basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > feuille.ext
openssl x509 -req -in feuille.csr -CA ac.pem -CAkey ac.key -CAcreateserial -days 30 -extfile feuille.ext \
  -out feuille.pem 2>/dev/null

osslsigncode sign -certs feuille.pem -key feuille.key -h sha256 -n "Veskor essai" \
  -in "$source_pe" -out signe.dll >/dev/null
cp signe.dll altere.dll
# Un octet du texte de l'en-tête DOS, couvert par l'empreinte Authenticode.
printf 'X' | dd of=altere.dll bs=1 seek=80 count=1 conv=notrunc 2>/dev/null
cmp -s signe.dll altere.dll && { echo "altération sans effet" >&2; exit 1; }

cp ac.pem autre-ac.pem signe.dll altere.dll "$sortie/"
