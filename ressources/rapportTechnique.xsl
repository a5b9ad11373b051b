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
  - la feuille est en XSLT 1.0 sans extension : le programme la transforme avec libxslt, et tout
    autre moteur XSLT (xsltproc, un navigateur, QtXmlPatterns) la lit aussi. Une feuille declaree
    en version 2.0 est transformee par QtXmlPatterns ;
  - le CSS ne contient ni "<", ni ">", ni "&", ni guillemet double (ils seraient echappes dans
    l'element style, que la page indentee reecrit) ;
  - ni script ni ressource externe : le repli des fichiers se fait avec details et summary ;
  - la page est aussi montree par la fenetre du rapport, dont le moteur (le texte riche de Qt) ne
    connait ni details, ni summary, ni display, ni border-radius : le titre d'un fichier est un h5
    (une ligne a lui dans ce moteur, en ligne dans un navigateur) et les fonds colores sont portes
    par les elements qui contiennent le texte.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

<xsl:output method="html" encoding="ISO-8859-1"/>

<!--
  Les changements depuis le diagnostic precedent arrivent dans un second document, dont le parametre
  "changements" porte l'adresse (rapport.xml garde ses dix conteneurs). Sans lui, pas de section.
  Le test du reseau, qui finit apres le diagnostic, arrive de meme par le parametre "reseau" :
  <reseau/> tant qu'il n'est pas connu.
-->
<xsl:param name="changements" select="''"/>
<xsl:param name="reseau" select="''"/>
<!--
  Par ou commencer : le premier maillon rompu de la chaine de la carte, etabli une fois le test du
  reseau connu, arrive de meme par le parametre "premierMaillon" ; <premierMaillon/> quand la chaine
  est entiere (pas de section).
-->
<xsl:param name="premierMaillon" select="''"/>

<xsl:variable name="aucuneAnomalie">veskor n'a d&#233;tect&#233; aucune anomalie.</xsl:variable>

<!-- Les blancs : espace, tabulation, fins de ligne (dont U+0085) et tous les separateurs d'Unicode. -->
<xsl:variable name="blancs" select="' &#9;&#10;&#13;&#x85;&#160;&#x1680;&#x2000;&#x2001;&#x2002;&#x2003;&#x2004;&#x2005;&#x2006;&#x2007;&#x2008;&#x2009;&#x200A;&#x2028;&#x2029;&#x202F;&#x205F;&#x3000;'"/>
<!-- Autant d'espaces que de blancs : normalize-space(translate(x, $blancs, $espaces)) ote et resserre tous les blancs. -->
<xsl:variable name="espaces" select="'                       '"/>

<!-- Le texte, ou un trait d'union conditionnel (invisible) quand il n'est fait que de blancs. -->
<xsl:template name="texte">
  <xsl:param name="valeur"/>
  <xsl:variable name="s" select="string($valeur)"/>
  <xsl:choose>
    <xsl:when test="translate($s, $blancs, '') = ''">&#173;</xsl:when>
    <xsl:otherwise><xsl:value-of select="$s"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!--
  Un nombre d'octets avec ses milliers separes : 1&#160;234&#160;567. La chaine est coupee en deux a
  chaque appel, et non de trois en trois chiffres : la recursion reste courte pour tout nombre.
-->
<xsl:template name="milliers">
  <xsl:param name="s"/>
  <xsl:variable name="n" select="string-length($s)"/>
  <xsl:variable name="fin" select="3 * ceiling($n div 6)"/>
  <xsl:choose>
    <xsl:when test="$n &lt;= 3"><xsl:value-of select="$s"/></xsl:when>
    <xsl:otherwise>
      <xsl:call-template name="milliers">
        <xsl:with-param name="s" select="substring($s, 1, $n - $fin)"/>
      </xsl:call-template>
      <xsl:text>&#160;</xsl:text>
      <xsl:call-template name="groupes">
        <xsl:with-param name="s" select="substring($s, $n - $fin + 1)"/>
      </xsl:call-template>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- Des chiffres en nombre multiple de trois, separes trois par trois. -->
<xsl:template name="groupes">
  <xsl:param name="s"/>
  <xsl:variable name="debut" select="3 * floor(string-length($s) div 6)"/>
  <xsl:choose>
    <xsl:when test="string-length($s) &lt;= 3"><xsl:value-of select="$s"/></xsl:when>
    <xsl:otherwise>
      <xsl:call-template name="groupes">
        <xsl:with-param name="s" select="substring($s, 1, $debut)"/>
      </xsl:call-template>
      <xsl:text>&#160;</xsl:text>
      <xsl:call-template name="groupes">
        <xsl:with-param name="s" select="substring($s, $debut + 1)"/>
      </xsl:call-template>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="taille">
  <xsl:param name="valeur"/>
  <xsl:variable name="s" select="normalize-space(translate(string($valeur), $blancs, $espaces))"/>
  <xsl:choose>
    <xsl:when test="$s != '' and translate($s, '0123456789', '') = ''">
      <xsl:call-template name="milliers"><xsl:with-param name="s" select="$s"/></xsl:call-template>
      <xsl:text>&#160;octets</xsl:text>
    </xsl:when>
    <xsl:otherwise>
      <xsl:call-template name="texte"><xsl:with-param name="valeur" select="$s"/></xsl:call-template>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- Etat d'un produit : 0 correct, 1 anomalie, 2 absent. -->
<xsl:template name="classeProduit">
  <xsl:param name="etat"/>
  <xsl:variable name="e" select="normalize-space(translate(string($etat), $blancs, $espaces))"/>
  <xsl:choose>
    <xsl:when test="$e = '0'">correct</xsl:when>
    <xsl:when test="$e = '2'">absent</xsl:when>
    <xsl:otherwise>anomalie</xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- Etat d'un composant : 0 correct, 5 repertoire absent, 6 fichier absent, tout autre code une anomalie. -->
<xsl:template name="classeComposant">
  <xsl:param name="etat"/>
  <xsl:variable name="e" select="normalize-space(translate(string($etat), $blancs, $espaces))"/>
  <xsl:choose>
    <xsl:when test="$e = '0'">correct</xsl:when>
    <xsl:when test="$e = '5' or $e = '6'">absent</xsl:when>
    <xsl:otherwise>anomalie</xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="pluriel">
  <xsl:param name="nombre"/>
  <xsl:param name="mot"/>
  <xsl:value-of select="concat($nombre, ' ', $mot)"/>
  <xsl:if test="$nombre &gt; 1">s</xsl:if>
</xsl:template>

<xsl:template match="/">
  <xsl:apply-templates select="diagnostic"/>
</xsl:template>

<xsl:template match="diagnostic">
  <html lang="fr">
    <head>
      <meta charset="ISO-8859-1"/>
      <title><xsl:call-template name="texte"><xsl:with-param name="valeur" select="titre"/></xsl:call-template></title>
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
table.chaine { table-layout: fixed; border-collapse: separate; border-spacing: 0; margin: 4px 0 10px 0;
               -webkit-print-color-adjust: exact; print-color-adjust: exact; }
table.chaine td { border: none; padding: 6px 4px; text-align: center; vertical-align: middle; }
table.chaine td.lien { width: 1.2em; padding: 0; color: #5a6675; font-weight: bold; }
td.maillon.correct { background-color: rgb(122, 181, 29); color: #ffffff; }
td.maillon.rompu { background-color: rgb(235, 31, 31); color: #ffffff; font-weight: bold; }
td.maillon.attente { background-color: #c3c9d0; color: #1e2a36; }
.etatMaillon { font-size: 8.5pt; }
p.legende { color: #5a6675; margin: 0 0 4px 0; }
td.action { font-weight: bold; }
@media print {
  body { background: #ffffff; padding: 0; }
  div.premierMaillon { break-inside: avoid; page-break-inside: avoid; }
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
      <h1><xsl:call-template name="texte"><xsl:with-param name="valeur" select="titre"/></xsl:call-template></h1>
      <p class="date">Diagnostic du <xsl:call-template name="texte"><xsl:with-param name="valeur" select="dateDiagnostic"/></xsl:call-template></p>
      <xsl:apply-templates select="syntheses"/>
      <xsl:if test="string($premierMaillon) != ''">
        <xsl:apply-templates select="document($premierMaillon)/premierMaillon[maillon]"/>
      </xsl:if>
      <xsl:if test="string($changements) != ''">
        <xsl:apply-templates select="document($changements)/changements"/>
      </xsl:if>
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
  Les variables locales ne sont posees qu'en tete d'un modele, jamais dans le corps d'un for-each :
  un moteur XSLT 2.0 qui relit cette feuille (QtXmlPatterns) peut les evaluer dans le contexte d'un
  autre element.
-->

<!-- Synthese : vert quand la seule phrase est celle d'un poste sans anomalie, rouge sinon. -->
<xsl:template match="syntheses">
  <xsl:variable name="phrases" select="synthese"/>
  <xsl:variable name="correct" select="count($phrases) = 1 and string($phrases[1]) = string($aucuneAnomalie)"/>
  <xsl:variable name="classe">
    <xsl:choose>
      <xsl:when test="$correct">correct</xsl:when>
      <xsl:otherwise>anomalie</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <div class="verdict {$classe}" id="synthese">
    <div class="libelle">
      <xsl:choose>
        <xsl:when test="$correct">Synth&#232;se : aucune anomalie</xsl:when>
        <xsl:when test="not($phrases)">Synth&#232;se : aucun r&#233;sultat de diagnostic</xsl:when>
        <xsl:otherwise>
          <xsl:text>Synth&#232;se : </xsl:text>
          <xsl:call-template name="pluriel">
            <xsl:with-param name="nombre" select="count($phrases)"/>
            <xsl:with-param name="mot" select="'anomalie'"/>
          </xsl:call-template>
        </xsl:otherwise>
      </xsl:choose>
    </div>
    <xsl:if test="$phrases">
      <ul>
        <xsl:for-each select="$phrases">
          <li><xsl:call-template name="texte"><xsl:with-param name="valeur" select="."/></xsl:call-template></li>
        </xsl:for-each>
      </ul>
    </xsl:if>
    <xsl:if test="string($reseau) != '' and document($reseau)/reseau/miseAJour">
      <div class="miseajour" id="miseajour"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="document($reseau)/reseau/miseAJour"/></xsl:call-template></div>
    </xsl:if>
  </div>
</xsl:template>

<!--
  Par ou commencer : la chaine dessinee en une rangee de maillons (verts jusqu'au maillon rompu, rouge
  a lui, gris au-dela), puis la cause, l'action et les constats qui en decoulent. Chaque maillon dit
  aussi son etat en toutes lettres : une page imprimee sans ses fonds le garde.
-->
<xsl:template match="premierMaillon">
  <h2 id="premier-maillon">Par o&#249; commencer</h2>
  <div class="cadre premierMaillon">
    <p class="legende">La cha&#238;ne de la carte, du lecteur au r&#233;seau :</p>
    <table class="chaine">
      <tr>
        <xsl:for-each select="chaine/lien">
          <xsl:if test="position() &gt; 1">
            <td class="lien">&#187;</td>
          </xsl:if>
          <td class="maillon {@etat}" align="center">
            <div class="nomMaillon"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="."/></xsl:call-template></div>
            <div class="etatMaillon">
              <xsl:choose>
                <xsl:when test="@etat = 'correct'">fonctionne</xsl:when>
                <xsl:when test="@etat = 'rompu'">&#224; r&#233;parer</xsl:when>
                <xsl:otherwise>en attente</xsl:otherwise>
              </xsl:choose>
            </div>
          </td>
        </xsl:for-each>
      </tr>
    </table>
    <table class="fiche">
      <tr class="anomalie"><th>Maillon rompu</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="maillon"/></xsl:call-template></td></tr>
      <tr><th>Cause</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="cause"/></xsl:call-template></td></tr>
      <tr><th>Action</th><td class="action"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="action"/></xsl:call-template></td></tr>
    </table>
    <xsl:if test="consequences/consequence">
      <h4>Ce qui en d&#233;coule</h4>
      <ul class="liste consequences">
        <xsl:for-each select="consequences/consequence">
          <li><xsl:call-template name="texte"><xsl:with-param name="valeur" select="maillon"/></xsl:call-template> : <xsl:call-template name="texte"><xsl:with-param name="valeur" select="constat"/></xsl:call-template></li>
        </xsl:for-each>
      </ul>
    </xsl:if>
  </div>
</xsl:template>

<!-- La table des matieres : chaque section du rapport, et chaque produit. -->
<xsl:template name="tableDesMatieres">
  <div class="matieres" id="matieres">
    <h4>Sommaire</h4>
    <ul class="matieres">
      <li><a href="#synthese">Synth&#232;se</a></li>
      <xsl:if test="string($premierMaillon) != '' and document($premierMaillon)/premierMaillon/maillon">
        <li><a href="#premier-maillon">Par o&#249; commencer</a></li>
      </xsl:if>
      <xsl:if test="string($changements) != '' and document($changements)/changements">
        <li><a href="#changements">Changements</a></li>
      </xsl:if>
      <li><a href="#produits">Produits</a>
        <xsl:if test="produits/produit">
          <ul>
            <xsl:for-each select="produits/produit">
              <li><a href="#produit-{position()}"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></a></li>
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
    <xsl:when test="string($reseau) != '' and document($reseau)/reseau/resultat">
      <xsl:apply-templates select="document($reseau)/reseau" mode="reseau"/>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Le test du r&#233;seau n'a pas de r&#233;sultat.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="reseau" mode="reseau">
  <xsl:variable name="classe">
    <xsl:choose>
      <xsl:when test="miseAJour">anomalie</xsl:when>
      <xsl:otherwise>correct</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <table class="fiche">
    <tr><th>Test du r&#233;seau</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="resultat"/></xsl:call-template></td></tr>
    <tr class="{$classe}">
      <th>Mise &#224; jour</th>
      <td>
        <xsl:choose>
          <xsl:when test="miseAJour"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="miseAJour"/></xsl:call-template></xsl:when>
          <xsl:otherwise>Aucune mise &#224; jour disponible.</xsl:otherwise>
        </xsl:choose>
      </td>
    </tr>
  </table>
</xsl:template>

<!-- Changements depuis le diagnostic precedent. -->
<xsl:template match="changements">
  <h2 id="changements"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="titre"/></xsl:call-template></h2>
  <div class="cadre changements">
    <xsl:choose>
      <xsl:when test="@premier = 'oui'">
        <p class="vide">Premier diagnostic de ce poste : aucun diagnostic pr&#233;c&#233;dent &#224; comparer.</p>
      </xsl:when>
      <xsl:when test="not(couleur | apparue | disparue | version | lecteurApparu | lecteurDisparu | carteApparue | carteDisparue)">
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
        <xsl:if test="version">
          <h4>Versions</h4>
          <table class="versions">
            <tr><th>Produit ou composant</th><th>Avant</th><th>Maintenant</th></tr>
            <xsl:for-each select="version">
              <tr>
                <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
                <td>
                  <xsl:choose>
                    <xsl:when test="normalize-space(translate(ancienne, $blancs, $espaces)) = ''">aucune</xsl:when>
                    <xsl:otherwise><xsl:value-of select="ancienne"/></xsl:otherwise>
                  </xsl:choose>
                </td>
                <td>
                  <xsl:choose>
                    <xsl:when test="normalize-space(translate(nouvelle, $blancs, $espaces)) = ''">aucune</xsl:when>
                    <xsl:otherwise><xsl:value-of select="nouvelle"/></xsl:otherwise>
                  </xsl:choose>
                </td>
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
  <xsl:variable name="ancienne">
    <xsl:choose>
      <xsl:when test="@ancienne = 'verte'">correct</xsl:when>
      <xsl:otherwise>anomalie</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="nouvelle">
    <xsl:choose>
      <xsl:when test="@nouvelle = 'verte'">correct</xsl:when>
      <xsl:otherwise>anomalie</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <p class="couleur">La synth&#232;se est pass&#233;e du
    <span class="etat {$ancienne}"><xsl:choose><xsl:when test="@ancienne = 'verte'">vert</xsl:when><xsl:otherwise>rouge</xsl:otherwise></xsl:choose></span> au
    <span class="etat {$nouvelle}"><xsl:choose><xsl:when test="@nouvelle = 'verte'">vert</xsl:when><xsl:otherwise>rouge</xsl:otherwise></xsl:choose></span>.</p>
</xsl:template>

<xsl:template name="listeChangements">
  <xsl:param name="titre"/>
  <xsl:param name="elements"/>
  <xsl:param name="classe"/>
  <xsl:if test="$elements">
    <h4><xsl:value-of select="$titre"/></h4>
    <ul class="liste {$classe}">
      <xsl:for-each select="$elements">
        <li><xsl:call-template name="texte"><xsl:with-param name="valeur" select="."/></xsl:call-template></li>
      </xsl:for-each>
    </ul>
  </xsl:if>
</xsl:template>

<!-- Un tableau des produits en tete, chacun renvoyant a sa fiche. -->
<xsl:template name="sommaire">
  <xsl:if test="produits/produit">
    <table class="sommaire">
      <tr><th>Produit</th><th>&#201;tat</th><th>Version</th><th>Commentaire</th></tr>
      <xsl:apply-templates select="produits/produit" mode="sommaire"/>
    </table>
  </xsl:if>
</xsl:template>

<xsl:template match="produit" mode="sommaire">
  <xsl:variable name="classe"><xsl:call-template name="classeProduit"><xsl:with-param name="etat" select="etat"/></xsl:call-template></xsl:variable>
  <tr class="{$classe}">
    <td><a href="#produit-{position()}"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></a></td>
    <td><span class="etat {$classe}"><xsl:value-of select="$classe"/></span></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="version"/></xsl:call-template></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="commentaire"/></xsl:call-template></td>
  </tr>
</xsl:template>

<xsl:template match="produits">
  <h2 id="produits">Produits</h2>
  <xsl:choose>
    <xsl:when test="produit">
      <xsl:apply-templates select="produit"/>
    </xsl:when>
    <xsl:otherwise>
      <p class="vide">Aucun produit diagnostiqu&#233;.</p>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="produit">
  <xsl:variable name="classe"><xsl:call-template name="classeProduit"><xsl:with-param name="etat" select="etat"/></xsl:call-template></xsl:variable>
  <div class="bloc {$classe}" id="produit-{position()}">
    <h3><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></h3>
    <table class="fiche">
      <tr><th>&#201;tat</th><td><span class="etat {$classe}"><xsl:value-of select="$classe"/></span></td></tr>
      <tr><th>Version</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="version"/></xsl:call-template></td></tr>
      <tr><th>Commentaire</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="commentaire"/></xsl:call-template></td></tr>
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
  <xsl:variable name="classe"><xsl:call-template name="classeComposant"><xsl:with-param name="etat" select="etat"/></xsl:call-template></xsl:variable>
  <tr class="{$classe}">
    <td><span class="etat {$classe}" title="code {normalize-space(translate(etat, $blancs, $espaces))}"><xsl:value-of select="$classe"/></span></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="version"/></xsl:call-template></td>
    <td class="chemin"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="cheminAcces"/></xsl:call-template></td>
    <td class="nombre"><xsl:call-template name="taille"><xsl:with-param name="valeur" select="taille"/></xsl:call-template></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="commentaire"/></xsl:call-template></td>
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
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="@numero"/></xsl:call-template></td>
        <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
        <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="alias"/></xsl:call-template></td>
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="lad"/></xsl:call-template></td>
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="pad"/></xsl:call-template></td>
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="indexCanal"/></xsl:call-template></td>
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="typeCanal"/></xsl:call-template></td>
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="typeConnexion"/></xsl:call-template></td>
        <td class="nombre"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="protocole"/></xsl:call-template></td>
      </tr>
    </xsl:for-each>
  </table>
</xsl:template>

<xsl:template match="processus">
  <h4>Processus</h4>
  <xsl:choose>
    <xsl:when test="process">
      <ul class="liste">
        <xsl:for-each select="process">
          <li>
            <xsl:attribute name="class">
              <xsl:choose>
                <xsl:when test="substring(., string-length(.) - 9) = ' (inactif)'">inactif</xsl:when>
                <xsl:otherwise>actif</xsl:otherwise>
              </xsl:choose>
            </xsl:attribute>
            <xsl:call-template name="texte"><xsl:with-param name="valeur" select="."/></xsl:call-template>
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
    <xsl:when test="install">
      <table class="installations">
        <tr><th>Nom</th><th>Version</th><th>R&#233;pertoire</th><th>Code produit</th><th>Code package</th></tr>
        <xsl:for-each select="install">
          <tr>
            <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
            <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="version"/></xsl:call-template></td>
            <td class="chemin"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="dir"/></xsl:call-template></td>
            <td class="code"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="productCode"/></xsl:call-template></td>
            <td class="code"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="packageCode"/></xsl:call-template></td>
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
      <span class="chemin"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></span>
      <span class="nombre">
        <xsl:text> (</xsl:text>
        <xsl:call-template name="pluriel">
          <xsl:with-param name="nombre" select="count($lignes)"/>
          <xsl:with-param name="mot" select="'ligne'"/>
        </xsl:call-template>
        <xsl:text>)</xsl:text>
      </span>
      <xsl:if test="translate(string(commentaire), $blancs, '') != ''">
        <span class="alerte"><xsl:value-of select="concat(' ', commentaire)"/></span>
      </xsl:if>
    </h5></summary>
    <div class="repertoire">R&#233;pertoire : <xsl:call-template name="texte"><xsl:with-param name="valeur" select="chemin"/></xsl:call-template></div>
    <xsl:if test="$lignes">
      <div class="lignes">
        <!-- Les journaux font des dizaines de milliers de lignes : le moins de travail possible ici. -->
        <xsl:for-each select="$lignes">
          <div class="ligne">
            <xsl:choose>
              <!-- Le premier caractere qui n'est pas un blanc d'XML suffit presque toujours. -->
              <xsl:when test="substring(normalize-space(.), 1, 1) = '' or (contains($blancs, substring(normalize-space(.), 1, 1)) and normalize-space(translate(., $blancs, $espaces)) = '')">&#173;</xsl:when>
              <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
            </xsl:choose>
          </div>
        </xsl:for-each>
      </div>
    </xsl:if>
  </details>
</xsl:template>

<xsl:template match="infoSysteme">
  <h3 id="systeme">Syst&#232;me</h3>
  <table class="fiche">
    <tr><th>Processeur</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="processeur"/></xsl:call-template></td></tr>
    <tr><th>Syst&#232;me</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td></tr>
    <tr><th>Version</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="version"/></xsl:call-template></td></tr>
    <tr><th>Service Pack</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="csd"/></xsl:call-template></td></tr>
    <tr><th>Type</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="type"/></xsl:call-template></td></tr>
    <tr><th>Identifiant du poste</th><td class="code"><xsl:call-template name="texte"><xsl:with-param name="valeur" select="guid"/></xsl:call-template></td></tr>
    <tr><th>Windows Installer</th><td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="WindowsInstalleur"/></xsl:call-template></td></tr>
  </table>
</xsl:template>

<xsl:template match="navigateurs">
  <h3 id="navigateurs">Navigateurs</h3>
  <xsl:choose>
    <xsl:when test="navigateur">
      <table class="navigateurs">
        <tr><th>Navigateur</th><th>Version</th><th>Par d&#233;faut</th></tr>
        <xsl:for-each select="navigateur">
          <tr>
            <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
            <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="version"/></xsl:call-template></td>
            <td>
              <xsl:choose>
                <xsl:when test="normalize-space(translate(defaut, $blancs, $espaces)) != ''">oui</xsl:when>
                <xsl:otherwise>&#173;</xsl:otherwise>
              </xsl:choose>
            </td>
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
    <xsl:when test="lecteur">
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
  <xsl:variable name="classe">
    <xsl:choose>
      <xsl:when test="starts-with(normalize-space(translate(nom, $blancs, $espaces)), 'Erreur')">anomalie</xsl:when>
      <xsl:otherwise>correct</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <tr class="{$classe}">
    <td><span class="etat {$classe}"><xsl:value-of select="$classe"/></span></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="description"/></xsl:call-template></td>
  </tr>
</xsl:template>

<xsl:template match="carte">
  <xsl:variable name="absente" select="normalize-space(translate(nom, $blancs, $espaces)) = 'Aucune carte pr&#233;sente'"/>
  <xsl:variable name="classe">
    <xsl:choose>
      <xsl:when test="$absente">absent</xsl:when>
      <xsl:otherwise>correct</xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <tr class="{$classe}">
    <td>
      <span class="etat {$classe}">
        <xsl:choose>
          <xsl:when test="$absente">absente</xsl:when>
          <xsl:otherwise>pr&#233;sente</xsl:otherwise>
        </xsl:choose>
      </span>
    </td>
    <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
  </tr>
</xsl:template>

<xsl:template match="cartes">
  <h3 id="cartes">Cartes</h3>
  <xsl:choose>
    <xsl:when test="carte">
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
    <xsl:when test="portcom">
      <table class="ports">
        <tr><th>Port</th><th>Description</th></tr>
        <xsl:for-each select="portcom">
          <tr>
            <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="nom"/></xsl:call-template></td>
            <td><xsl:call-template name="texte"><xsl:with-param name="valeur" select="description"/></xsl:call-template></td>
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
