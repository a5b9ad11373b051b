/*
 * Turns a test's description of a report into what a client would post. A report library object is
 * filled from the description, then rendered once as XML text and once as a JSON summary, and both
 * go with the identifying fields into one object serialised as compact JSON. The XML and the
 * summary share the same filling step, so they describe the same products, machine and anomalies.
 * Each rendering builds its own report object, so no state survives from one call to the next.
 */
#include "envoisessai.h"

#include "constantes.h"
#include "infosysteme.h"
#include "produit.h"
#include "rapportjson.h"
#include "rapporttechnique.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <memory>
#include <vector>

namespace envoisessai {

namespace {

class ProduitEssai : public ::Produit {
public:
    explicit ProduitEssai(const envoisessai::Produit& p) : ::Produit(p.nom, QString())
    {
        m_etat = p.etat;
        m_version = p.version;
    }
};

class InfoEssai : public InfoSysteme {
public:
    // The guid is kept aside because m_guid is written by retreive(), together with the other
    // inherited fields.
    explicit InfoEssai(const QString& guid) { m_guidEssai = guid; }
    int retreive() override
    {
        // Fixed values keep the system section the same whatever machine runs the test; the guid
        // alone comes from the caller.
        m_processeur = QStringLiteral("Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz");
        m_nom = QStringLiteral("Microsoft Windows");
        m_version = QStringLiteral("Windows 10 Professionnel");
        m_type = QStringLiteral("Système d'exploitation 64 bits");
        m_guid = m_guidEssai;
        m_windowsInstalleur = QStringLiteral("5.0.19041.1");
        return 0;
    }

private:
    QString m_guidEssai;
};

void remplit(RapportTechnique& r, const Rapport& rapport)
{
    // The vector may move its elements as it grows, but each product stays at its own heap
    // address, so the raw pointers already given to ajouteProduit hold during the loop.
    std::vector<std::unique_ptr<ProduitEssai>> produits;
    for (const Produit& p : rapport.produits) {
        produits.push_back(std::make_unique<ProduitEssai>(p));
        r.ajouteProduit(produits.back().get());
    }
    r.ajouteCarte(QStringLiteral("Aucune carte présente"));
    InfoEssai info(rapport.poste);
    // Must come before ajouteInfoSysteme: until then the object holds the guid aside and none of
    // the texts.
    info.retreive();
    r.ajouteInfoSysteme(&info);
    r.ajouteSyntheses(rapport.anomalies);
}

} // namespace

QString nouvelId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString xml(const Rapport& rapport)
{
    RapportTechnique r;
    remplit(r, rapport);
    QString texte = r.texteRapportXml();
    // The chosen date is put into the finished text, whatever value the element held: 5 March 2024
    // at 14:07 becomes 05/03/2024 14:07. An invalid date leaves the text as the library wrote it.
    if (rapport.date.isValid())
        texte.replace(QRegularExpression(QStringLiteral("<dateDiagnostic>[^<]*</dateDiagnostic>")),
                      QStringLiteral("<dateDiagnostic>%1</dateDiagnostic>")
                          .arg(rapport.date.toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
    return texte;
}

QJsonObject resume(const Rapport& rapport)
{
    RapportTechnique r;
    remplit(r, rapport);
    QJsonObject o =
        rapportjson::construit(r, QJsonObject{{QStringLiteral("code"), 0},
                                              {QStringLiteral("resultat"),
                                               QStringLiteral("Le serveur de mise à jour veskor a répondu.")},
                                              {QStringLiteral("miseAJourDisponible"), false}});
    // A local QDateTime is written in ISO form without a zone. Fixing its offset first adds it:
    // 14:07 at UTC+1 gives 2024-03-05T14:07:00+01:00.
    if (rapport.date.isValid())
        o.insert(QStringLiteral("date"),
                 rapport.date.toOffsetFromUtc(rapport.date.offsetFromUtc()).toString(Qt::ISODate));
    return o;
}

QJsonObject objet(const Rapport& rapport)
{
    // With an empty id, each call draws a new UUID, so two calls on the same Rapport make two
    // distinct reports. Set the id to send the same report twice.
    return QJsonObject{{QStringLiteral("id"), rapport.id.isEmpty() ? nouvelId() : rapport.id},
                       {QStringLiteral("poste"), rapport.poste},
                       {QStringLiteral("ticket"), rapport.ticket},
                       {QStringLiteral("commentaire"), rapport.commentaire},
                       {QStringLiteral("version"), QLatin1String(veskor::VERSION_PROGRAMME)},
                       {QStringLiteral("rapport"), xml(rapport)},
                       {QStringLiteral("resume"), resume(rapport)}};
}

QByteArray corps(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray corps(const Rapport& rapport)
{
    return corps(objet(rapport));
}

} // namespace envoisessai
