/*
 * Builds the JSON body of a report sent to support, and its preview. prepare() masks the report
 * first, loads the result into a new RapportTechnique, then takes the XML, the summary and the
 * machine identifier from that copy. apercu() renders the same copy, so it needs a Colis that
 * prepare() has filled.
 */
#include "envoirapport.h"

#include "constantes.h"
#include "rapportjson.h"
#include "rapporttechnique.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// L'espace de noms des identifiants d'envoi (UUID de version 5).
const QUuid ESPACE_ENVOIS(QStringLiteral("{6f1c2e0a-9b7d-4c35-8e21-5a4d3f60b9c7}"));

// La limite du service d'accueil : un commentaire plus long y serait refusé.
constexpr int LONGUEUR_MAX_COMMENTAIRE_SERVICE = 10000;

// Covers U+0000 to U+001F, U+007F and U+0080 to U+009F. Tab and line feed fall in the first range,
// which is why commentairePropre() tests for them before calling this.
bool controle(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

} // namespace

namespace envoirapport {

QString ticketPropre(const QString& ticket)
{
    QString r = ticket;
    for (QChar& c : r) {
        // A space rather than a removal, so "AB\n12" becomes "AB 12" and not "AB12". simplified()
        // then merges runs of spaces before the length is cut.
        if (controle(c))
            c = QLatin1Char(' ');
    }
    return r.simplified().left(LONGUEUR_MAX_TICKET);
}

QString commentairePropre(const QString& commentaire)
{
    QString r;
    const QString t = QString(commentaire).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QChar c : t) {
        // Tabs and line feeds survive. A carriage return on its own is dropped, so "a\rb" gives
        // "ab".
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || !controle(c))
            r += c;
    }
    return r.left(LONGUEUR_MAX_COMMENTAIRE_SERVICE);
}

Colis prepare(const RapportTechnique& rapport, const Demande& demande, const masquage::Masque& masque)
{
    qDebug() << ">envoirapport::prepare";
    Colis colis;
    // Also fills colis.bilan with the account of what was masked.
    const QDomDocument masque_ =
        masquage::masqueRapport(rapport.document(), masque, demande.joindreJournaux, &colis.bilan);
    colis.rapport = std::make_shared<RapportTechnique>();
    RapportTechnique& copie = *colis.rapport;
    copie.chargeDocument(masque_, rapport.dateHeure());
    // The changes are held apart from the report document, so they need their own masking.
    copie.setChangements(masquage::masqueChangements(rapport.changements(), masque));
    // Absent keys read as an empty string and false, so a request without a network test sets two
    // empty texts.
    copie.setReseau(demande.reseau.value(QLatin1String("resultat")).toString(),
                    demande.reseau.value(QLatin1String("miseAJourDisponible")).toBool()
                        ? QString::fromUtf8(veskor::TEXTE_MISE_A_JOUR)
                        : QString());
    copie.setFeuilleDeSecours(rapport.feuilleDeSecours());

    colis.poste = masque_.documentElement()
                      .firstChildElement(QStringLiteral("infoSysteme"))
                      .firstChildElement(QStringLiteral("guid"))
                      .text()
                      .trimmed();
    // The id is not in the object yet, because it is computed from these very bytes. Changing the
    // ticket from A1 to A2 is enough to give another id. "inconnu" goes only into the body:
    // colis.poste stays empty.
    QJsonObject objet{{QStringLiteral("poste"), colis.poste.isEmpty() ? QStringLiteral("inconnu") : colis.poste},
                      {QStringLiteral("ticket"), ticketPropre(demande.ticket)},
                      {QStringLiteral("commentaire"), commentairePropre(demande.commentaire)},
                      {QStringLiteral("version"), QLatin1String(veskor::VERSION_PROGRAMME)},
                      {QStringLiteral("rapport"), copie.texteRapportXml()},
                      {QStringLiteral("resume"), rapportjson::construit(copie, demande.reseau)}};
    // Les clés d'un objet JSON sont écrites dans l'ordre : le même envoi donne les mêmes octets.
    colis.id = QUuid::createUuidV5(ESPACE_ENVOIS, QJsonDocument(objet).toJson(QJsonDocument::Compact))
                   .toString(QUuid::WithoutBraces);
    objet.insert(QStringLiteral("id"), colis.id);
    // Serialised a second time so the body carries its id; hashing corps itself would not give
    // that id back.
    colis.corps = QJsonDocument(objet).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "\t envoi" << colis.id << colis.corps.size() << "octets, masqués :"
                       << colis.bilan.texte();
    qDebug() << "<envoirapport::prepare";
    return colis;
}

QString apercu(const Colis& colis, QString& erreur)
{
    erreur.clear();
    if (!colis.rapport)
        return QString();
    // The directory is deleted when the function returns, so only the HTML text leaves it, never a
    // path.
    const QTemporaryDir repertoire;
    if (!repertoire.isValid()) {
        erreur = QStringLiteral("Problème d'accès au répertoire temporaire.");
        return QString();
    }
    const QDir dir(repertoire.path());
    colis.rapport->sauvegardeRapportTechnique(dir.absoluteFilePath(QStringLiteral("rapport.html")), dir);
    if (colis.rapport->codeErreur() != 0) {
        erreur = colis.rapport->messageErreur();
        return QString();
    }
    return masquage::surligne(colis.rapport->rapportHtml());
}

} // namespace envoirapport
