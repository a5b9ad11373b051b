#!/usr/bin/env python3
"""Écrit la description WiX (wixl) du paquet de Veskor : le dossier du programme tel quel, la feuille
de style du rapport dans le dossier commun des données de la suite, un raccourci du menu Démarrer."""
import argparse
import hashlib
import os
import uuid
from xml.sax.saxutils import quoteattr

# Code de mise à niveau : le même pour toutes les versions de Veskor.
CODE_MISE_A_NIVEAU = "{6B1E4D2A-3C57-4F0B-9A61-0D2E7C4B8F15}"
ESPACE_GUID = uuid.UUID("2f0b5a9e-7c1d-4e4b-8a3f-5d6c7e8f9a0b")


def identifiant(prefixe, chemin):
    # Un identifiant MSI : lettres, chiffres, points et soulignés, au plus 72 caractères.
    empreinte = hashlib.sha1(chemin.encode("utf-8")).hexdigest()[:16]
    return f"{prefixe}_{empreinte}"


def guid(chemin):
    # Stable d'une version à l'autre pour un même fichier installé : les règles des composants sont tenues.
    return "{" + str(uuid.uuid5(ESPACE_GUID, chemin)).upper() + "}"


def dossier(racine, relatif, profondeur, lignes, composants, base):
    chemin = os.path.join(racine, relatif) if relatif else racine
    retrait = "  " * profondeur
    for nom in sorted(os.listdir(chemin)):
        complet = os.path.join(chemin, nom)
        rel = os.path.join(relatif, nom) if relatif else nom
        if os.path.isdir(complet):
            lignes.append(f'{retrait}<Directory Id="{identifiant("rep", rel)}" Name={quoteattr(nom)}>')
            dossier(racine, rel, profondeur + 1, lignes, composants, base)
            lignes.append(f"{retrait}</Directory>")
        else:
            cid = identifiant("cmp", rel)
            composants.append(cid)
            lignes.append(f'{retrait}<Component Id="{cid}" Guid="{guid("programme/" + rel)}">')
            lignes.append(f'{retrait}  <File Id="{identifiant("fic", rel)}" Name={quoteattr(nom)} '
                          f'Source={quoteattr(os.path.relpath(complet, base))} KeyPath="yes"/>')
            lignes.append(f"{retrait}</Component>")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--version", required=True)
    p.add_argument("--programme", required=True)
    p.add_argument("--donnees", required=True)
    p.add_argument("--sortie", required=True)
    a = p.parse_args()

    # wixl lit les fichiers par des chemins relatifs au répertoire de la description.
    base = os.path.dirname(os.path.abspath(a.sortie))
    programme, composants = [], []
    dossier(os.path.abspath(a.programme), "", 5, programme, composants, base)
    xsl = os.path.relpath(os.path.join(os.path.abspath(a.donnees), "rapportTechnique.xsl"), base)

    texte = f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Veskor" Language="1036" Codepage="1252" Version="{a.version}"
           Manufacturer="Ombrelis" UpgradeCode="{CODE_MISE_A_NIVEAU}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"
             Description="Veskor {a.version} : diagnostic Ardenza" Comments="Diagnostic des logiciels de carte de sante du poste"/>
    <Media Id="1" Cabinet="veskor.cab" EmbedCab="yes"/>
    <Property Id="ARPCOMMENTS" Value="Diagnostic Ardenza"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Veskor">
{chr(10).join(programme)}
        </Directory>
      </Directory>
      <Directory Id="CommonAppDataFolder">
        <Directory Id="OMBRELIS" Name="ombrelis">
          <Directory Id="DONNEESVESKOR" Name="veskor">
            <Component Id="FeuilleDeStyle" Guid="{guid('donnees/rapportTechnique.xsl')}">
              <File Id="rapportTechnique.xsl" Name="rapportTechnique.xsl" Source={quoteattr(xsl)} KeyPath="yes"/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="MENUVESKOR" Name="Veskor">
          <Component Id="Raccourci" Guid="{guid('menu/veskor')}">
            <Shortcut Id="RaccourciVeskor" Name="Veskor" Description="Diagnostic Ardenza"
                      Target="[INSTALLDIR]veskor.exe" WorkingDirectory="INSTALLDIR"/>
            <RemoveFolder Id="MENUVESKOR" On="uninstall"/>
            <RegistryValue Root="HKCU" Key="Software\\Ombrelis\\Veskor" Name="raccourci" Type="integer"
                           Value="1" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Veskor" Title="Veskor" Level="1">
{chr(10).join(f'      <ComponentRef Id="{c}"/>' for c in composants)}
      <ComponentRef Id="FeuilleDeStyle"/>
      <ComponentRef Id="Raccourci"/>
    </Feature>
  </Product>
</Wix>
"""
    with open(a.sortie, "w", encoding="utf-8") as f:
        f.write(texte)


if __name__ == "__main__":
    main()
