<?xml version="1.0" encoding="ISO-8859-1"?>
<!--
  Rapport technique de Veskor : transforme rapport.xml en une page HTML pour le support.

  Ce fichier est lu en ISO-8859-1 : il reste en ASCII, les lettres accentuees s'y ecrivent en
  references de caracteres. La page est ecrite en ISO-8859-1 et le dit dans son en-tete.

  Contraintes du rendu :
  - la ligne qui porte "<h1>" recoit, a l'enregistrement, le numero d'incident et le commentaire :
    le titre est le seul contenu de h1 ;
  - la page est reecrite indentee (seuls les elements qui ne contiennent que des elements le sont) :
    aucun texte ne doit dependre d'un blanc entre deux elements (les lignes des fichiers sont
    chacune dans son element) ;
  - la sortie est serialisee en XML et un texte fait seulement de blancs y disparait : un element
    vide s'ecrirait <div/>, qu'un navigateur lit comme une balise ouvrante. Un texte vide ou blanc
    est donc remplace par un trait d'union conditionnel, invisible ;
  - le CSS ne contient ni "<", ni ">", ni "&", ni guillemet double (ils seraient echappes dans
    l'element style, que la page indentee reecrit) ;
  - ni script ni ressource externe : le repli des fichiers se fait avec details et summary ;
  - la page est aussi montree par la fenetre du rapport, dont le moteur (le texte riche de Qt) ne
    connait ni details, ni summary, ni display, ni border-radius : le titre d'un fichier est un h5
    (une ligne a lui dans ce moteur, en ligne dans un navigateur) et les fonds colores sont portes
    par les elements qui contiennent le texte.
-->
<xsl:stylesheet version="2.0"
                xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:xs="http://www.w3.org/2001/XMLSchema"
                xmlns:v="urn:veskor:rapport"
                exclude-result-prefixes="xs v">

<xsl:output method="html" encoding="ISO-8859-1"/>

<!--
  Les changements depuis le diagnostic precedent arrivent dans un second document, nomme par le
  parametre "changements" (rapport.xml garde ses dix conteneurs). Sans lui, pas de section.
-->
<xsl:param name="changements" select="''"/>
<xsl:variable name="docChangements" select="if (string($changements) != '') then doc($changements)/changements else ()"/>
<!-- Le test du reseau, qui finit apres le diagnostic : un troisieme document, <reseau/> s'il n'est pas connu. -->
<xsl:param name="reseau" select="''"/>
<xsl:variable name="docReseau" select="if (string($reseau) != '') then doc($reseau)/reseau else ()"/>

<xsl:variable name="aucuneAnomalie" as="xs:string">veskor n'a d&#233;tect&#233; aucune anomalie.</xsl:variable>

<!-- Le texte, ou un trait d'union conditionnel (invisible) quand il n'est fait que de blancs. -->
<xsl:function name="v:texte" as="xs:string">
  <xsl:param name="valeur"/>
  <xsl:sequence select="if (matches(string($valeur), '^[\s\p{Z}]*$')) then '&#173;' else string($valeur)"/>
</xsl:function>

<!-- Un nombre d'octets avec ses milliers separes : 1&#160;234&#160;567. -->
<xsl:function name="v:milliers" as="xs:string">
  <xsl:param name="s" as="xs:string"/>
  <xsl:sequence select="if (string-length($s) le 3) then $s
                        else concat(v:milliers(substring($s, 1, string-length($s) - 3)), '&#160;',
                                    substring($s, string-length($s) - 2))"/>
</xsl:function>

<xsl:function name="v:taille" as="xs:string">
  <xsl:param name="valeur"/>
  <xsl:variable name="s" select="normalize-space(string($valeur))"/>
  <xsl:sequence select="if (matches($s, '^[0-9]+$')) then concat(v:milliers($s), '&#160;octets')
                        else v:texte($s)"/>
</xsl:function>

<!-- Etat d'un produit : 0 correct, 1 anomalie, 2 absent. -->
<xsl:function name="v:classeProduit" as="xs:string">
  <xsl:param name="etat"/>
  <xsl:variable name="e" select="normalize-space(string($etat))"/>
  <xsl:sequence select="if ($e = '0') then 'correct' else if ($e = '2') then 'absent' else 'anomalie'"/>
</xsl:function>

<!-- Etat d'un composant : 0 correct, 5 repertoire absent, 6 fichier absent, tout autre code une anomalie. -->
<xsl:function name="v:classeComposant" as="xs:string">
  <xsl:param name="etat"/>
  <xsl:variable name="e" select="normalize-space(string($etat))"/>
  <xsl:sequence select="if ($e = '0') then 'correct' else if ($e = ('5', '6')) then 'absent' else 'anomalie'"/>
</xsl:function>

<xsl:function name="v:pluriel" as="xs:string">
  <xsl:param name="nombre" as="xs:integer"/>
  <xsl:param name="mot" as="xs:string"/>
  <xsl:sequence select="concat($nombre, ' ', $mot, if ($nombre gt 1) then 's' else '')"/>
</xsl:function>

<xsl:template match="/">
  <xsl:apply-templates select="diagnostic"/>
</xsl:template>

<xsl:template match="diagnostic">
  <html lang="fr">
    <head>
      <meta charset="ISO-8859-1"/>
      <title><xsl:value-of select="v:texte(titre)"/></title>
      <style>
body { margin: 0; padding: 16px 24px 32px 24px; background: #f3f5f8; color: #1e2a36;
       font-family: 'Segoe UI', Tahoma, Arial, sans-serif; font-size: 10pt; line-height: 1.35; }
h1 { margin: 0; color: rgb(11, 114, 181); font-size: 18pt; font-weight: bold; }
h2 { margin: 22px 0 8px 0; padding: 5px 10px; border-radius: 6px; background: rgb(139, 174, 216);
     color: #ffffff; font-size: 12pt; }
h3 { margin: 0 0 6px 0; font-size: 11.5pt; }
h4 { margin: 12px 0 4px 0; font-size: 10pt; color: rgb(11, 114, 181); }
p { margin: 4px 0; }
.date { color: #5a6675; margin-bottom: 10px; }
.verdict { margin: 12px 0; padding: 10px 16px; border-radius: 8px; color: #ffffff; font-size: 11pt; }
.verdict ul { margin: 0; padding-left: 18px; }
.verdict li { margin: 2px 0; }
.verdict.correct, .verdict.correct li { background: rgb(122, 181, 29); }
.verdict.anomalie, .verdict.anomalie li { background: rgb(235, 31, 31); }
.verdict .libelle { font-weight: bold; margin-bottom: 4px; }
.bloc { background: #ffffff; border: 1px solid #d3dae3; border-radius: 8px; padding: 10px 14px; margin: 10px 0; }
.cadre { background: #ffffff; border: 1px solid #d3dae3; border-radius: 8px; padding: 10px 14px; margin: 10px 0; }
.bloc.anomalie { border-left: 6px solid rgb(235, 31, 31); }
.bloc.correct { border-left: 6px solid rgb(122, 181, 29); }
.bloc.absent { border-left: 6px solid #9aa3ad; }
table { border-collapse: collapse; width: 100%; margin: 4px 0; font-size: inherit; }
th, td { border: 1px solid #d3dae3; padding: 3px 6px; text-align: left; vertical-align: top; }
th { background: #e8eef5; font-weight: bold; white-space: nowrap; }
table.fiche th { width: 11em; }
td.chemin, td.code { font-family: Consolas, 'Courier New', monospace; font-size: 9pt; word-break: break-all; }
td.nombre { text-align: right; white-space: nowrap; }
.etat { display: inline-block; padding: 0 8px; border-radius: 9px; color: #ffffff; font-weight: bold;
        white-space: nowrap; }
.etat.correct { background: rgb(122, 181, 29); }
.etat.anomalie { background: rgb(235, 31, 31); }
.etat.absent { background: #8a939d; }
tr.anomalie td { background: #fdeeee; }
tr.absent td { background: #f2f3f5; }
.vide { color: #6b7480; font-style: italic; }
.inactif { color: #6b7480; }
ul.liste { margin: 2px 0; padding-left: 20px; }
ul.liste.anomalie li { color: rgb(200, 20, 20); }
ul.liste.correct li { color: rgb(60, 120, 10); }
a { color: rgb(11, 114, 181); }
details { margin: 4px 0; border: 1px solid #d3dae3; border-radius: 6px; background: #fafbfc; }
summary { padding: 4px 8px; cursor: pointer; }
summary h5 { display: inline; margin: 0; font-size: 10pt; font-weight: normal; }
summary .nombre { color: #5a6675; }
summary .alerte { color: rgb(200, 20, 20); font-weight: bold; }
.repertoire { padding: 2px 8px; color: #5a6675; font-size: 9pt; }
.lignes { margin: 0; padding: 4px 8px; border-top: 1px solid #d3dae3; max-height: 32em; overflow: auto;
          font-family: Consolas, 'Courier New', monospace; font-size: 9pt; background: #ffffff; }
.ligne { min-height: 1.35em; white-space: pre-wrap; word-break: break-all; }
.miseajour { margin-top: 6px; font-weight: bold; }
div.matieres { background: #ffffff; border: 1px solid #d3dae3; border-radius: 8px; padding: 6px 14px; margin: 10px 0; }
div.matieres h4 { margin: 0 0 4px 0; }
ul.matieres { margin: 0; padding-left: 20px; columns: 2; }
ul.matieres li { break-inside: avoid-column; }
ul.matieres ul { padding-left: 16px; }
@media print {
  body { background: #ffffff; padding: 0; }
  div.matieres { display: none; }
  h2, h3, h4, tr, summary { break-after: avoid; page-break-after: avoid; }
  details::details-content { content-visibility: visible; display: block; }
  details { border: none; }
  summary { list-style: none; }
  .lignes { max-height: none; overflow: visible; }
}
</style>
    </head>
    <body>
      <h1><xsl:value-of select="v:texte(titre)"/></h1>
      <p class="date">Diagnostic du <xsl:value-of select="v:texte(dateDiagnostic)"/></p>
      <xsl:apply-templates select="syntheses"/>
      <xsl:apply-templates select="$docChangements"/>
      <xsl:call-template name="tableDesMatieres"/>
      <xsl:call-template name="sommaire"/>
      <xsl:apply-templates select="produits"/>
      <h2 id="poste">Poste de travail</h2>
      <xsl:apply-templates select="infoSysteme"/>
      <xsl:apply-templates select="navigateurs"/>
      <xsl:apply-templates select="lecteurs"/>
      <xsl:apply-templates select="cartes"/>
      <xsl:apply-templates select="portcoms"/>
      <xsl:call-template name="reseau"/>
    </body>
  </html>
</xsl:template>

<!--
  Les variables locales ne sont posees qu'en tete d'un modele : dans le corps d'un for-each,
  QtXmlPatterns peut les evaluer dans le contexte d'un autre element.
-->

<!-- Synthese : vert quand la seule phrase est celle d'un poste sans anomalie, rouge sinon. -->
<xsl:template match="syntheses">
  <xsl:variable name="phrases" select="synthese"/>
  <xsl:variable name="correct" select="count($phrases) = 1 and string($phrases[1]) = $aucuneAnomalie"/>
  <div class="verdict {if ($correct) then 'correct' else 'anomalie'}" id="synthese">
    <div class="libelle">
      <xsl:value-of select="if ($correct) then 'Synth&#232;se : aucune anomalie'
                            else if (empty($phrases)) then 'Synth&#232;se : aucun r&#233;sultat de diagnostic'
                            else concat('Synth&#232;se : ', v:pluriel(count($phrases), 'anomalie'))"/>
    </div>
    <xsl:if test="exists($phrases)">
      <ul>
        <xsl:for-each select="$phrases">
          <li><xsl:value-of select="v:texte(.)"/></li>
        </xsl:for-each>
      </ul>
    </xsl:if>
    <xsl:if test="exists($docReseau/miseAJour)">
      <div class="miseajour" id="miseajour"><xsl:value-of select="v:texte($docReseau/miseAJour)"/></div>
    </xsl:if>
  </div>
</xsl:template>

<!-- La table des matieres : chaque section du rapport, et chaque produit. -->
<xsl:template name="tableDesMatieres">
  <div class="matieres" id="matieres">
    <h4>Sommaire</h4>
    <ul class="matieres">
      <li><a href="#synthese">Synth&#232;se</a></li>
      <xsl:if test="exists($docChangements)">
        <li><a href="#changements">Changements</a></li>
      </xsl:if>
      <li><a href="#produits">Produits</a>
        <xsl:if test="exists(produits/produit)">
          <ul>
            <xsl:for-each select="produits/produit">
              <li><a href="#produit-{position()}"><xsl:value-of select="v:texte(nom)"/></a></li>
            </xsl:for-each>
          </ul>
        </xsl:if>
      </li>
      <li><a href="#systeme">Syst&#232;me</a></li>
      <li><a href="#navigateurs">Navigateurs</a></li>
      <li><a href="#lecteurs">Lecteurs</a></li>
      <li><a href="#cartes">Cartes</a></li>
      <li><a href="#ports">Ports COM</a></li>
      <li><a href="#reseau">R&#233;seau</a></li>
    </ul>
  </div>
</xsl:template>

<!-- Le test du reseau et la mise a jour. -->
<xsl:template name="reseau">
  <h3 id="reseau">R&#233;seau</h3>
  <xsl:choose>
    <xsl:when test="exists($docReseau/resultat)">
      <table class="fiche">
        <tr><th>Test du r&#233;seau</th><td><xsl:value-of select="v:texte($docReseau/resultat)"/></td></tr>
        <tr class="{if (exists($docReseau/miseAJour)) then 'anomalie' else 'correct'}">
          <th>Mise &#224; jour</th>
          <td><xsl:value-of select="if (exists($docReseau/miseAJour)) then v:texte($docReseau/miseAJour)
                                    else 'Aucune mise &#224; jour disponible.'"/></td>
        </tr>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Le test du r&#233;seau n'a pas de r&#233;sultat.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- Changements depuis le diagnostic precedent. -->
<xsl:template match="changements">
  <h2 id="changements"><xsl:value-of select="v:texte(titre)"/></h2>
  <div class="cadre changements">
    <xsl:choose>
      <xsl:when test="@premier = 'oui'">
        <p class="vide">Premier diagnostic de ce poste : aucun diagnostic pr&#233;c&#233;dent &#224; comparer.</p>
      </xsl:when>
      <xsl:when test="empty(couleur | apparue | disparue | version | lecteurApparu | lecteurDisparu | carteApparue | carteDisparue)">
        <p class="vide">Rien n'a chang&#233;.</p>
      </xsl:when>
      <xsl:otherwise>
        <xsl:apply-templates select="couleur"/>
        <xsl:call-template name="listeChangements">
          <xsl:with-param name="titre" select="'Anomalies apparues'"/>
          <xsl:with-param name="elements" select="apparue"/>
          <xsl:with-param name="classe" select="'anomalie'"/>
        </xsl:call-template>
        <xsl:call-template name="listeChangements">
          <xsl:with-param name="titre" select="'Anomalies disparues'"/>
          <xsl:with-param name="elements" select="disparue"/>
          <xsl:with-param name="classe" select="'correct'"/>
        </xsl:call-template>
        <xsl:if test="exists(version)">
          <h4>Versions</h4>
          <table class="versions">
            <tr><th>Produit ou composant</th><th>Avant</th><th>Maintenant</th></tr>
            <xsl:for-each select="version">
              <tr>
                <td><xsl:value-of select="v:texte(nom)"/></td>
                <td><xsl:value-of select="if (normalize-space(ancienne) = '') then 'aucune' else string(ancienne)"/></td>
                <td><xsl:value-of select="if (normalize-space(nouvelle) = '') then 'aucune' else string(nouvelle)"/></td>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:if>
        <xsl:call-template name="listeChangements">
          <xsl:with-param name="titre" select="'Lecteurs apparus'"/>
          <xsl:with-param name="elements" select="lecteurApparu"/>
          <xsl:with-param name="classe" select="'correct'"/>
        </xsl:call-template>
        <xsl:call-template name="listeChangements">
          <xsl:with-param name="titre" select="'Lecteurs disparus'"/>
          <xsl:with-param name="elements" select="lecteurDisparu"/>
          <xsl:with-param name="classe" select="'anomalie'"/>
        </xsl:call-template>
        <xsl:call-template name="listeChangements">
          <xsl:with-param name="titre" select="'Cartes apparues'"/>
          <xsl:with-param name="elements" select="carteApparue"/>
          <xsl:with-param name="classe" select="'correct'"/>
        </xsl:call-template>
        <xsl:call-template name="listeChangements">
          <xsl:with-param name="titre" select="'Cartes disparues'"/>
          <xsl:with-param name="elements" select="carteDisparue"/>
          <xsl:with-param name="classe" select="'anomalie'"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </div>
</xsl:template>

<xsl:template match="couleur">
  <p class="couleur">La synth&#232;se est pass&#233;e du
    <span class="etat {if (@ancienne = 'verte') then 'correct' else 'anomalie'}"><xsl:value-of select="if (@ancienne = 'verte') then 'vert' else 'rouge'"/></span> au
    <span class="etat {if (@nouvelle = 'verte') then 'correct' else 'anomalie'}"><xsl:value-of select="if (@nouvelle = 'verte') then 'vert' else 'rouge'"/></span>.</p>
</xsl:template>

<xsl:template name="listeChangements">
  <xsl:param name="titre" as="xs:string"/>
  <xsl:param name="elements"/>
  <xsl:param name="classe" as="xs:string"/>
  <xsl:if test="exists($elements)">
    <h4><xsl:value-of select="$titre"/></h4>
    <ul class="liste {$classe}">
      <xsl:for-each select="$elements">
        <li><xsl:value-of select="v:texte(.)"/></li>
      </xsl:for-each>
    </ul>
  </xsl:if>
</xsl:template>

<!-- Un tableau des produits en tete, chacun renvoyant a sa fiche. -->
<xsl:template name="sommaire">
  <xsl:if test="exists(produits/produit)">
    <table class="sommaire">
      <tr><th>Produit</th><th>&#201;tat</th><th>Version</th><th>Commentaire</th></tr>
      <xsl:for-each select="produits/produit">
        <tr class="{v:classeProduit(etat)}">
          <td><a href="#produit-{position()}"><xsl:value-of select="v:texte(nom)"/></a></td>
          <td><span class="etat {v:classeProduit(etat)}"><xsl:value-of select="v:classeProduit(etat)"/></span></td>
          <td><xsl:value-of select="v:texte(version)"/></td>
          <td><xsl:value-of select="v:texte(commentaire)"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:if>
</xsl:template>

<xsl:template match="produits">
  <h2 id="produits">Produits</h2>
  <xsl:choose>
    <xsl:when test="exists(produit)">
      <xsl:apply-templates select="produit"/>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucun produit diagnostiqu&#233;.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="produit">
  <xsl:variable name="classe" select="v:classeProduit(etat)"/>
  <div class="bloc {$classe}" id="produit-{position()}">
    <h3><xsl:value-of select="v:texte(nom)"/></h3>
    <table class="fiche">
      <tr><th>&#201;tat</th><td><span class="etat {$classe}"><xsl:value-of select="$classe"/></span></td></tr>
      <tr><th>Version</th><td><xsl:value-of select="v:texte(version)"/></td></tr>
      <tr><th>Commentaire</th><td><xsl:value-of select="v:texte(commentaire)"/></td></tr>
    </table>
    <xsl:apply-templates select="composants"/>
    <xsl:apply-templates select="ressources"/>
    <xsl:apply-templates select="processus"/>
    <xsl:apply-templates select="installations"/>
    <xsl:apply-templates select="fichiersLogs"/>
    <xsl:apply-templates select="fichiersInis"/>
  </div>
</xsl:template>

<xsl:template match="composants">
  <h4>Composants</h4>
  <table class="composants">
    <tr><th>&#201;tat</th><th>Composant</th><th>Version</th><th>Chemin</th><th>Taille</th><th>Commentaire</th></tr>
    <xsl:apply-templates select="composant"/>
  </table>
</xsl:template>

<xsl:template match="composant">
  <xsl:variable name="classe" select="v:classeComposant(etat)"/>
  <tr class="{$classe}">
    <td><span class="etat {$classe}" title="code {normalize-space(etat)}"><xsl:value-of select="$classe"/></span></td>
    <td><xsl:value-of select="v:texte(nom)"/></td>
    <td><xsl:value-of select="v:texte(version)"/></td>
    <td class="chemin"><xsl:value-of select="v:texte(cheminAcces)"/></td>
    <td class="nombre"><xsl:value-of select="v:taille(taille)"/></td>
    <td><xsl:value-of select="v:texte(commentaire)"/></td>
  </tr>
</xsl:template>

<xsl:template match="ressources">
  <h4>Ressources</h4>
  <table class="ressources">
    <tr>
      <th>N&#176;</th><th>Nom</th><th>Alias</th><th>Adresse logique</th><th>Adresse physique</th>
      <th>Index du canal</th><th>Type de canal</th><th>Type de connexion</th><th>Protocole</th>
    </tr>
    <xsl:for-each select="ressource">
      <tr>
        <td class="nombre"><xsl:value-of select="v:texte(@numero)"/></td>
        <td><xsl:value-of select="v:texte(nom)"/></td>
        <td><xsl:value-of select="v:texte(alias)"/></td>
        <td class="nombre"><xsl:value-of select="v:texte(lad)"/></td>
        <td class="nombre"><xsl:value-of select="v:texte(pad)"/></td>
        <td class="nombre"><xsl:value-of select="v:texte(indexCanal)"/></td>
        <td class="nombre"><xsl:value-of select="v:texte(typeCanal)"/></td>
        <td class="nombre"><xsl:value-of select="v:texte(typeConnexion)"/></td>
        <td class="nombre"><xsl:value-of select="v:texte(protocole)"/></td>
      </tr>
    </xsl:for-each>
  </table>
</xsl:template>

<xsl:template match="processus">
  <h4>Processus</h4>
  <xsl:choose>
    <xsl:when test="exists(process)">
      <ul class="liste">
        <xsl:for-each select="process">
          <li class="{if (ends-with(., ' (inactif)')) then 'inactif' else 'actif'}">
            <xsl:value-of select="v:texte(.)"/>
          </li>
        </xsl:for-each>
      </ul>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucun processus attendu.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="installations">
  <h4>Installations (Windows Installer)</h4>
  <xsl:choose>
    <xsl:when test="exists(install)">
      <table class="installations">
        <tr><th>Nom</th><th>Version</th><th>R&#233;pertoire</th><th>Code produit</th><th>Code package</th></tr>
        <xsl:for-each select="install">
          <tr>
            <td><xsl:value-of select="v:texte(nom)"/></td>
            <td><xsl:value-of select="v:texte(version)"/></td>
            <td class="chemin"><xsl:value-of select="v:texte(dir)"/></td>
            <td class="code"><xsl:value-of select="v:texte(productCode)"/></td>
            <td class="code"><xsl:value-of select="v:texte(packageCode)"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucune installation trouv&#233;e.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="fichiersLogs">
  <h4>Fichiers journaux</h4>
  <xsl:apply-templates select="fichier"/>
</xsl:template>

<xsl:template match="fichiersInis">
  <h4>Fichiers de configuration</h4>
  <xsl:apply-templates select="fichier"/>
</xsl:template>

<!-- Un fichier replie : son nom, son nombre de lignes et son commentaire restent visibles. -->
<xsl:template match="fichier">
  <xsl:variable name="lignes" select="donnee/donnees"/>
  <details>
    <summary><h5>
      <span class="chemin"><xsl:value-of select="v:texte(nom)"/></span>
      <span class="nombre"><xsl:value-of select="concat(' (', v:pluriel(count($lignes), 'ligne'), ')')"/></span>
      <xsl:if test="not(matches(string(commentaire), '^[\s\p{Z}]*$'))">
        <span class="alerte"><xsl:value-of select="concat(' ', commentaire)"/></span>
      </xsl:if>
    </h5></summary>
    <div class="repertoire">R&#233;pertoire : <xsl:value-of select="v:texte(chemin)"/></div>
    <xsl:if test="exists($lignes)">
      <div class="lignes">
        <!-- Les journaux font des dizaines de milliers de lignes : pas d'expression reguliere ici. -->
        <xsl:for-each select="$lignes">
          <div class="ligne"><xsl:value-of select="if (normalize-space(.) = '') then '&#173;' else string(.)"/></div>
        </xsl:for-each>
      </div>
    </xsl:if>
  </details>
</xsl:template>

<xsl:template match="infoSysteme">
  <h3 id="systeme">Syst&#232;me</h3>
  <table class="fiche">
    <tr><th>Processeur</th><td><xsl:value-of select="v:texte(processeur)"/></td></tr>
    <tr><th>Syst&#232;me</th><td><xsl:value-of select="v:texte(nom)"/></td></tr>
    <tr><th>Version</th><td><xsl:value-of select="v:texte(version)"/></td></tr>
    <tr><th>Service Pack</th><td><xsl:value-of select="v:texte(csd)"/></td></tr>
    <tr><th>Type</th><td><xsl:value-of select="v:texte(type)"/></td></tr>
    <tr><th>Identifiant du poste</th><td class="code"><xsl:value-of select="v:texte(guid)"/></td></tr>
    <tr><th>Windows Installer</th><td><xsl:value-of select="v:texte(WindowsInstalleur)"/></td></tr>
  </table>
</xsl:template>

<xsl:template match="navigateurs">
  <h3 id="navigateurs">Navigateurs</h3>
  <xsl:choose>
    <xsl:when test="exists(navigateur)">
      <table class="navigateurs">
        <tr><th>Navigateur</th><th>Version</th><th>Par d&#233;faut</th></tr>
        <xsl:for-each select="navigateur">
          <tr>
            <td><xsl:value-of select="v:texte(nom)"/></td>
            <td><xsl:value-of select="v:texte(version)"/></td>
            <td><xsl:value-of select="v:texte(if (normalize-space(defaut) != '') then 'oui' else '')"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucun navigateur d&#233;tect&#233;.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="lecteurs">
  <h3 id="lecteurs">Lecteurs</h3>
  <xsl:choose>
    <xsl:when test="exists(lecteur)">
      <table class="lecteurs">
        <tr><th>&#201;tat</th><th>Lecteur</th><th>Description</th></tr>
        <xsl:apply-templates select="lecteur"/>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucun lecteur d&#233;tect&#233;.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- Un lecteur en echec est un enregistrement "Erreur ..." (lecteurs serie ou PC/SC illisibles). -->
<xsl:template match="lecteur">
  <xsl:variable name="classe" select="if (starts-with(normalize-space(nom), 'Erreur')) then 'anomalie' else 'correct'"/>
  <tr class="{$classe}">
    <td><span class="etat {$classe}"><xsl:value-of select="$classe"/></span></td>
    <td><xsl:value-of select="v:texte(nom)"/></td>
    <td><xsl:value-of select="v:texte(description)"/></td>
  </tr>
</xsl:template>

<xsl:template match="carte">
  <xsl:variable name="classe" select="if (normalize-space(nom) = 'Aucune carte pr&#233;sente') then 'absent' else 'correct'"/>
  <tr class="{$classe}">
    <td><span class="etat {$classe}"><xsl:value-of select="if ($classe = 'absent') then 'absente' else 'pr&#233;sente'"/></span></td>
    <td><xsl:value-of select="v:texte(nom)"/></td>
  </tr>
</xsl:template>

<xsl:template match="cartes">
  <h3 id="cartes">Cartes</h3>
  <xsl:choose>
    <xsl:when test="exists(carte)">
      <table class="cartes">
        <tr><th>&#201;tat</th><th>Carte</th></tr>
        <xsl:apply-templates select="carte"/>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucune carte.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="portcoms">
  <h3 id="ports">Ports COM</h3>
  <xsl:choose>
    <xsl:when test="exists(portcom)">
      <table class="ports">
        <tr><th>Port</th><th>Description</th></tr>
        <xsl:for-each select="portcom">
          <tr>
            <td><xsl:value-of select="v:texte(nom)"/></td>
            <td><xsl:value-of select="v:texte(description)"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucun port COM.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

</xsl:stylesheet>
