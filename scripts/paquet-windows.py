#!/usr/bin/env python3
"""Écrit la description WiX (wixl) du paquet de Veskor : le dossier du programme tel quel, la feuille
de style du rapport dans le dossier commun des données de la suite, un raccourci du menu Démarrer, la
mise à niveau majeure (une version plus ancienne est refusée), la configuration du poste écrite par
les actions de l'installeur (veskor-actions.dll) et l'entrée de désinstallation."""
import argparse
import hashlib
import os
import uuid
from xml.sax.saxutils import quoteattr

# Code de mise à niveau : le même pour toutes les versions de Veskor.
CODE_MISE_A_NIVEAU = "{6B1E4D2A-3C57-4F0B-9A61-0D2E7C4B8F15}"
EDITEUR = "Halvorn"
MESSAGE_VERSION_PLUS_RECENTE = ("Une version plus récente de Veskor est déjà installée sur ce poste. "
                                "Pour installer celle-ci, désinstallez d'abord la version installée.")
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
    p.add_argument("--actions", required=True, help="veskor-actions.dll")
    p.add_argument("--icone", required=True, help="veskor.ico")
    p.add_argument("--sortie", required=True)
    a = p.parse_args()

    # wixl lit les fichiers par des chemins relatifs au répertoire de la description.
    base = os.path.dirname(os.path.abspath(a.sortie))
    programme, composants = [], []
    dossier(os.path.abspath(a.programme), "", 5, programme, composants, base)
    xsl = os.path.relpath(os.path.join(os.path.abspath(a.donnees), "rapportTechnique.xsl"), base)
    actions = os.path.relpath(os.path.abspath(a.actions), base)
    icone = os.path.relpath(os.path.abspath(a.icone), base)

    texte = f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Veskor" Language="1036" Codepage="1252" Version="{a.version}"
           Manufacturer="{EDITEUR}" UpgradeCode="{CODE_MISE_A_NIVEAU}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Languages="1036"
             SummaryCodepage="1252" Manufacturer="{EDITEUR}"
             Description="Veskor {a.version} : diagnostic Ardenza" Comments="Diagnostic des logiciels de carte de santé du poste"/>
    <!-- Une version plus récente déjà installée : refusée. Une plus ancienne : retirée par celle-ci. -->
    <MajorUpgrade DowngradeErrorMessage="{MESSAGE_VERSION_PLUS_RECENTE}"/>
    <Media Id="1" Cabinet="veskor.cab" EmbedCab="yes"/>
    <Icon Id="veskor.ico" SourceFile={quoteattr(icone)}/>
    <Property Id="ARPPRODUCTICON" Value="veskor.ico"/>
    <Property Id="ARPCOMMENTS" Value="Diagnostic Ardenza"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Binary Id="ActionsVeskor" SourceFile={quoteattr(actions)}/>
    <CustomAction Id="PrepareConfiguration" BinaryKey="ActionsVeskor" DllEntry="PrepareConfiguration"
                  Execute="immediate" Return="check"/>
    <CustomAction Id="EcritConfiguration" BinaryKey="ActionsVeskor" DllEntry="EcritConfiguration"
                  Execute="deferred" Impersonate="no" Return="check"/>
    <CustomAction Id="RetireConfiguration" BinaryKey="ActionsVeskor" DllEntry="RetireConfiguration"
                  Execute="deferred" Impersonate="no" Return="ignore"/>
    <CustomAction Id="CompleteEntree" BinaryKey="ActionsVeskor" DllEntry="CompleteEntree"
                  Execute="deferred" Impersonate="no" Return="ignore"/>
    <InstallExecuteSequence>
      <!-- Après InstallFiles (4000) : wixl place mal les actions « After » d'une action différée. -->
      <Custom Action="PrepareConfiguration" After="CostFinalize"/>
      <!-- Après RemoveFiles (3500) : les dossiers communs ne sont retirés que vides. -->
      <Custom Action="RetireConfiguration" Sequence="3501">REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE</Custom>
      <!-- Juste après InstallFiles (4000) : avec After, wixl placerait l'action après InstallFinalize. -->
      <Custom Action="EcritConfiguration" Sequence="4001">NOT REMOVE~="ALL"</Custom>
      <!-- Après PublishProduct (6400), avant InstallFinalize (6600) : l'entrée existe. -->
      <Custom Action="CompleteEntree" Sequence="6500">NOT REMOVE~="ALL"</Custom>
    </InstallExecuteSequence>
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
              <!-- Retirés à la désinstallation quand ils sont vides : ombrelis est partagé par la suite.
                   wixl met le dossier du composant dans les deux ; celui de RetireOmbrelis est
                   corrigé par scripts/msi-windows.sh. -->
              <RemoveFolder Id="RetireDonneesVeskor" On="uninstall"/>
              <RemoveFolder Id="RetireOmbrelis" On="uninstall"/>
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
            <RegistryValue Root="HKLM" Key="Software\\Veskor" Name="raccourci" Type="integer"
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
