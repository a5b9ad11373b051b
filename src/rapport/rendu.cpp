// Rendu du rapport : rapport.xml, la feuille de style rapportTechnique.xsl, rapport.html.
#include "rapporttechnique.h"

#include "chemins.h"
#include "trace.h"
#include "xslt1.h"
#include "xslt2.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const char CODAGE[] = "ISO-8859-1";

// QDomDocument écrit un caractère qu'ISO-8859-1 ne code pas en référence de caractère, mais unité
// UTF-16 par unité : un caractère hors du plan de base (un émoji dans un journal) devient deux
// références à des demi-codets, que tout analyseur XML refuse. Elles sont réunies en une seule.
QString reunitDemiCodets(const QString& xml)
{
    static const QRegularExpression paire(QStringLiteral("&#x(d[89ab][0-9a-f]{2});&#x(d[c-f][0-9a-f]{2});"));
    QString r;
    int debut = 0;
    for (auto it = paire.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const ushort haut = static_cast<ushort>(m.capturedRef(1).toUInt(nullptr, 16));
        const ushort bas = static_cast<ushort>(m.capturedRef(2).toUInt(nullptr, 16));
        r += xml.midRef(debut, m.capturedStart() - debut);
        r += QStringLiteral("&#x%1;").arg(QChar::surrogateToUcs4(haut, bas), 0, 16);
        debut = m.capturedEnd();
    }
    if (debut == 0)
        return xml;
    r += xml.midRef(debut);
    return r;
}

// La page indentée d'une espace par niveau, comme rapport.xml : rapport.html et sa copie enregistrée
// se lisent ligne à ligne au lieu d'une seule ligne de plusieurs dizaines de kilooctets. Seuls les
// éléments qui ne contiennent que des éléments sont indentés : aucun texte ne change. Une page qui
// n'est pas du XML bien formé (une feuille de style d'un poste) reste telle quelle.
QString indente(const QString& html)
{
    QXmlStreamReader lecteur(html);
    QString r;
    QXmlStreamWriter redacteur(&r);
    redacteur.setAutoFormatting(true);
    redacteur.setAutoFormattingIndent(1);
    while (!lecteur.atEnd()) {
        switch (lecteur.readNext()) {
        case QXmlStreamReader::StartElement:
            redacteur.writeStartElement(lecteur.qualifiedName().toString());
            redacteur.writeAttributes(lecteur.attributes());
            break;
        case QXmlStreamReader::EndElement:
            redacteur.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            redacteur.writeCharacters(lecteur.text().toString());
            break;
        case QXmlStreamReader::Comment:
            redacteur.writeComment(lecteur.text().toString());
            break;
        case QXmlStreamReader::DTD:
            redacteur.writeDTD(lecteur.text().toString());
            break;
        default:
            break;
        }
    }
    if (lecteur.hasError())
        return html;
    return r.trimmed();
}

// Le test du réseau pour la feuille de style : <reseau/> tant qu'il n'est pas connu.
QDomDocument documentReseau(const QString& resultat, const QString& miseAJour)
{
    QDomDocument d;
    QDomElement racine = d.createElement(QStringLiteral("reseau"));
    d.appendChild(racine);
    const QList<QPair<QString, QString>> enfants{{QStringLiteral("resultat"), resultat},
                                                 {QStringLiteral("miseAJour"), miseAJour}};
    for (const auto& e : enfants) {
        if (e.second.isEmpty())
            continue;
        QDomElement element = d.createElement(e.first);
        element.appendChild(d.createTextNode(RapportTechnique::texteSur(e.second)));
        racine.appendChild(element);
    }
    return d;
}

// La feuille telle que le rendu la lit : ISO-8859-1, ligne par ligne.
QString texteFeuille(QFile& fichier)
{
    QString feuille;
    QTextStream flux(&fichier);
    flux.setCodec(CODAGE);
    while (!flux.atEnd())
        feuille += flux.readLine() + QLatin1Char('\n');
    return feuille;
}

bool declareXslt10(const QString& feuille)
{
    return xslt1::versionFeuille(feuille) == QLatin1String("1.0");
}

// Les documents que la feuille lit par document($nom) ; une feuille qui ne déclare pas l'un des
// paramètres l'ignore.
QList<xslt1::Document> documentsFeuille(const Changements& changements, const QDomDocument& reseau,
                                        const PremierMaillon& premierMaillon)
{
    return {{QByteArrayLiteral("changements"), changements.document().toByteArray(1)},
            {QByteArrayLiteral("reseau"), reseau.toByteArray(1)},
            {QByteArrayLiteral("premierMaillon"), premierMaillon.document().toByteArray(1)}};
}

} // namespace

QString RapportTechnique::texteRapportXml() const
{
    return reunitDemiCodets(m_document.toString(1));
}

// La feuille compilée d'avance par le module XSLT 2.0.
struct RapportTechnique::FeuillePreparee {
    QString texte;
    const xslt2::Interface* module = nullptr;
    void* preparee = nullptr;

    ~FeuillePreparee()
    {
        if (preparee)
            module->libere(preparee);
    }
};

void RapportTechnique::prepareFeuille()
{
    const trace::Silence silence;
    m_feuillePreparee.reset();
    bool trouve = false;
    const QDir donnees = repertoireDonneesProgramme(&trouve);
    QFile fichierXsl;
    if (trouve)
        fichierXsl.setFileName(donnees.absoluteFilePath(QStringLiteral("rapportTechnique.xsl")));
    if (!trouve || !fichierXsl.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (m_feuilleDeSecours.isEmpty())
            return;
        fichierXsl.setFileName(m_feuilleDeSecours);
        if (!fichierXsl.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
    }
    const QString texte = texteFeuille(fichierXsl);
    const bool xslt10 = declareXslt10(texte);
    // libxslt lit et compile la feuille au rendu en moins d'une milliseconde.
    if (xslt10 && xslt1::disponible())
        return;
    const xslt2::Interface* module = xslt2::module();
    if (!module)
        return;
    auto p = std::make_shared<FeuillePreparee>();
    p->texte = texte;
    p->module = module;
    const QList<xslt1::Document> documents =
        documentsFeuille(Changements(), documentReseau(QString(), QString()), PremierMaillon());
    p->preparee = module->prepare(&p->texte, &documents, xslt10);
    m_feuillePreparee = p;
}

// La feuille de secours, à la place de rapportTechnique.xsl que `echec` dit inutilisable ; sans elle,
// l'erreur de cet échec.
bool RapportTechnique::prendFeuilleDeSecours(const QString& echec, QString& feuille)
{
    QFile secours(m_feuilleDeSecours);
    if (m_feuilleDeSecours.isEmpty() || !secours.open(QIODevice::ReadOnly | QIODevice::Text)) {
        erreurFichier(echec);
        return false;
    }
    feuille = texteFeuille(secours);
    m_secoursUtilise = echec;
    qDebug().noquote() << QLatin1Char('\t') + echec << "Feuille de style de secours :" << m_feuilleDeSecours;
    return true;
}

void RapportTechnique::erreurFichier(const QString& message)
{
    m_codeErreur = 6;
    m_messageErreur = message;
    qDebug().noquote() << QLatin1Char('\t') + message;
    qDebug() << "<RapportTechnique::sauvegardeRapportTechnique";
}

void RapportTechnique::sauvegardeRapportTechnique(const QString& cheminHtml)
{
    sauvegardeRapportTechnique(cheminHtml, repertoireLog());
}

void RapportTechnique::sauvegardeRapportTechnique(const QString& cheminHtml, const QDir& repertoireXml)
{
    qDebug() << ">RapportTechnique::sauvegardeRapportTechnique";
    m_codeErreur = 0;
    m_messageErreur.clear();
    m_secoursUtilise.clear();

    const QString xml = texteRapportXml();
    QFile fichierXml(repertoireXml.absoluteFilePath(QStringLiteral("rapport.xml")));
    if (fichierXml.exists())
        fichierXml.remove();
    if (!fichierXml.open(QIODevice::WriteOnly | QIODevice::Text)) {
        erreurFichier(QStringLiteral("Problème d'accès au fichier ") + fichierXml.fileName() +
                      QLatin1Char('.'));
        return;
    }
    {
        QTextStream flux(&fichierXml);
        flux.setCodec(CODAGE);
        flux << xml << Qt::endl;
    }
    fichierXml.close();

    bool trouve = false;
    const QDir donnees = repertoireDonneesProgramme(&trouve);
    qDebug().noquote() << "\t Repertoire=" << donnees.absolutePath();
    QFile fichierXsl;
    QString echecFeuille;
    if (!trouve) {
        echecFeuille = QStringLiteral("Problème d'accès au fichier rapportTechnique.xsl.");
    } else {
        fichierXsl.setFileName(donnees.absoluteFilePath(QStringLiteral("rapportTechnique.xsl")));
        if (!fichierXsl.open(QIODevice::ReadOnly | QIODevice::Text))
            echecFeuille =
                QStringLiteral("Problème d'accès au fichier ") + fichierXsl.fileName() + QLatin1Char('.');
    }
    QString feuille;
    if (echecFeuille.isEmpty())
        feuille = texteFeuille(fichierXsl);
    else if (!prendFeuilleDeSecours(echecFeuille, feuille))
        return;
    fichierXsl.close();
    bool xslt10 = declareXslt10(feuille);
    bool parLibxslt = xslt10 && xslt1::disponible();
    QString cheminModule;
    const xslt2::Interface* module = parLibxslt ? nullptr : xslt2::module(&cheminModule);
    if (!parLibxslt && !module) {
        // Sans son module, une feuille XSLT 2.0 ne peut pas être appliquée : comme une feuille
        // illisible.
        const QString echecModule =
            QStringLiteral("Problème d'accès au fichier ") + cheminModule + QLatin1Char('.');
        if (!prendFeuilleDeSecours(echecModule, feuille))
            return;
        xslt10 = declareXslt10(feuille);
        parLibxslt = xslt10 && xslt1::disponible();
        if (!parLibxslt) {
            m_secoursUtilise.clear();
            erreurFichier(echecModule);
            return;
        }
    }

    // Le texte passé en QString serait relu en UTF-8 sous la déclaration ISO-8859-1 du document,
    // ce qui double le codage des lettres accentuées : la transformation lit donc les octets mêmes
    // de rapport.xml.
    const QByteArray focus = QTextCodec::codecForName(CODAGE)->fromUnicode(xml);
    // Les changements depuis le diagnostic précédent, le test du réseau et le premier maillon rompu :
    // des documents à part, que rapport.xml ne contient pas.
    const QList<xslt1::Document> documents =
        documentsFeuille(m_changements, documentReseau(m_resultatReseau, m_miseAJour), m_premierMaillon);
    QString html;
    const std::shared_ptr<FeuillePreparee> preparee = std::move(m_feuillePreparee);
    if (parLibxslt) {
        xslt1::transforme(feuille, focus, documents, &html);
    } else if (!(preparee && preparee->preparee && preparee->texte == feuille &&
                 module->applique(preparee->preparee, &focus, &documents, &html))) {
        module->transforme(&feuille, xslt10, &focus, &documents, &html);
    }
    // La page de libxslt est écrite d'emblée comme indente() la réécrirait.
    m_html = parLibxslt ? html.trimmed() : indente(html);

    m_fichierHtml.setFileName(cheminHtml);
    m_cheminHtml = cheminHtml;
    if (!m_fichierHtml.open(QIODevice::WriteOnly | QIODevice::Text)) {
        erreurFichier(QStringLiteral("Problème d'accès au fichier ") + m_fichierHtml.fileName() +
                      QLatin1Char('.'));
        return;
    }
    {
        QTextStream flux(&m_fichierHtml);
        flux.setCodec(CODAGE);
        flux << m_html << Qt::endl;
    }
    m_fichierHtml.close();
    qDebug() << "<RapportTechnique::sauvegardeRapportTechnique";
}

QString RapportTechnique::pageDe(const QString& xml, const QString& feuille, const Changements& changements,
                                 const QString& resultatReseau, const QString& miseAJour)
{
    // Le texte est déjà décodé : sa déclaration (ISO-8859-1 pour un rapport.xml) ne vaut plus, le
    // document passe en UTF-8, sans elle.
    QString texte = xml;
    if (texte.startsWith(QLatin1String("<?xml"))) {
        const int fin = texte.indexOf(QLatin1String("?>"));
        if (fin > 0)
            texte.remove(0, fin + 2);
    }
    const QByteArray focus = texte.toUtf8();
    // Le premier maillon rompu n'est pas dans rapport.xml : la page reçue n'a pas sa section.
    const QList<xslt1::Document> documents =
        documentsFeuille(changements, documentReseau(resultatReseau, miseAJour), PremierMaillon());
    const bool xslt10 = declareXslt10(feuille);
    QString html;
    if (xslt10 && xslt1::disponible()) {
        if (!xslt1::transforme(feuille, focus, documents, &html))
            return QString();
        return html.trimmed();
    }
    const xslt2::Interface* module = xslt2::module();
    if (!module)
        return QString();
    module->transforme(&feuille, xslt10, &focus, &documents, &html);
    return indente(html);
}
