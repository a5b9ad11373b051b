#!/usr/bin/env bash
# Fait, signe et vérifie le paquet MSI de Veskor d'une version, depuis un dossier préparé par
# scripts/paquet-windows.sh (l'essai du paquet en fait aussi une version plus récente) :
#   scripts/msi-windows.sh <version> <dossier préparé> <paquet.msi>
# Le dossier porte programme/ (ce qui va dans « Program Files (x86)\Veskor »), donnees/
# (rapportTechnique.xsl), veskor-actions.dll (les actions de l'installeur), veskor.ico et pki/ (le
# signataire d'essai et son autorité).
#
# wixl ne sait pas tout dire : le modèle du résumé (plateforme et langue 1036), le dossier que retire
# un RemoveFolder d'un autre dossier que celui de son composant, et les propriétés publiques que
# l'installation passe à son côté serveur (SecureCustomProperties) sont posés ensuite par msibuild.
# Un attribut que wixl ignore arrête tout : rien de ce que décrit le paquet n'est perdu en silence.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
version=${1:?"usage : msi-windows.sh <version> <dossier préparé> <paquet.msi>"}
dossier=$(realpath "${2:?}")
msi=$(realpath -m "${3:?}")
pki="$dossier/pki"

python3 "$racine/scripts/paquet-windows.py" --version "$version" --programme "$dossier/programme" \
  --donnees "$dossier/donnees" --actions "$dossier/veskor-actions.dll" --icone "$dossier/veskor.ico" \
  --sortie "$dossier/veskor.wxs"
brut="$dossier/veskor-$version-non-signe.msi"
rm -f "$brut" "$msi"
( cd "$dossier" && wixl -a x86 -o "$brut" veskor.wxs ) 2> "$dossier/wixl.log" || { cat "$dossier/wixl.log" >&2; exit 1; }
if grep -q 'has no property named' "$dossier/wixl.log"; then
  echo "wixl ignore une partie de la description :" >&2
  grep 'has no property named' "$dossier/wixl.log" >&2
  exit 1
fi
msibuild "$brut" -s "Veskor $version : diagnostic Ardenza" "Halvorn" "Intel;1036"
msibuild "$brut" -q "UPDATE \`RemoveFile\` SET \`DirProperty\`='OMBRELIS' WHERE \`FileKey\`='RetireOmbrelis'"
securisees=$(msiinfo export "$brut" Property | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }')
msibuild "$brut" -q "UPDATE \`Property\` SET \`Value\`='${securisees:+$securisees;}URL_MAJ;TELEPHONE;TEXTE;SERVEUR_ENVOI' WHERE \`Property\`='SecureCustomProperties'"
osslsigncode sign -certs "$pki/signature.pem" -key "$pki/signature.key" -h sha256 -n "Veskor $version" \
  -in "$brut" -out "$msi" > /dev/null
osslsigncode verify -CAfile "$pki/ac.pem" -in "$msi" > /dev/null
rm -f "$brut"
