// Rendu du rapport : rapport.xml, la feuille de style rapportTechnique.xsl, rapport.html.
// QXmlQuery ne sert nulle part ailleurs.
#include "rapporttechnique.h"

#include "chemins.h"

#include <QDebug>
#include <QTextStream>
#include <QXmlNamePool>
#include <QXmlQuery>

namespace {

const char CODAGE[] = "ISO-8859-1";

} // namespace

void RapportTechnique::erreurFichier(const QString& message)
{
    m_codeErreur = 6;
    m_messageErreur = message;
    qDebug() << QStringLiteral("\t") + message;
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

    const QString xml = m_document.toString(1);
    QFile fichierXml(repertoireXml.absoluteFilePath(QStringLiteral("rapport.xml")));
    if (fichierXml.exists())
        fichierXml.remove();
    if (!fichierXml.open(QIODevice::WriteOnly | QIODevice::Text)) {
        erreurFichier(QStringLiteral("Problème d'accès au fichier ") + fichierXml.fileName() + QLatin1Char('.'));
        return;
    }
    {
        QTextStream flux(&fichierXml);
        flux.setCodec(CODAGE);
        flux << xml << Qt::endl;
    }
    fichierXml.close();

    bool trouve = false;
    const QDir donnees = repertoireDonneesVeskor(&trouve);
    qDebug() << "\t Repertoire=" << donnees.absolutePath();
    if (!trouve) {
        erreurFichier(QStringLiteral("Problème d'accès au fichier rapportTechnique.xsl."));
        return;
    }
    QFile fichierXsl(donnees.absoluteFilePath(QStringLiteral("rapportTechnique.xsl")));
    if (!fichierXsl.open(QIODevice::ReadOnly | QIODevice::Text)) {
        erreurFichier(QStringLiteral("Problème d'accès au fichier ") + fichierXsl.fileName() + QLatin1Char('.'));
        return;
    }
    QString feuille;
    {
        QTextStream flux(&fichierXsl);
        flux.setCodec(CODAGE);
        while (!flux.atEnd())
            feuille += flux.readLine() + QLatin1Char('\n');
    }
    fichierXsl.close();

    QXmlNamePool noms;
    QXmlQuery requete(QXmlQuery::XSLT20, noms);
    requete.setFocus(xml);
    requete.setQuery(feuille, QUrl());
    QString html;
    requete.evaluateTo(&html);
    m_html = html;

    m_fichierHtml.setFileName(cheminHtml);
    m_cheminHtml = cheminHtml;
    if (!m_fichierHtml.open(QIODevice::WriteOnly | QIODevice::Text)) {
        erreurFichier(QStringLiteral("Problème d'accès au fichier ") + m_fichierHtml.fileName() + QLatin1Char('.'));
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
