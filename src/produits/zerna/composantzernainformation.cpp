/*
 * Fetches the reader manager's resource table from its information library and turns it into
 * Ressource objects, in this process or through the probe. chargeRessources hands
 * verification::executeDansLaSonde the in-process variant plus two functions that write and read
 * the list on a stream, and verificationsSonde supplies the handler for the same check name. Both
 * routes end in chargeRessourcesIci, which asks for the count, allocates a table, has it filled
 * and decodes it. The caller's list changes only once the table has been filled.
 */
#include "composantzernainformation.h"

#include "appelszerna.h"
#include "plateforme.h"
#include "ressource.h"
#include "tableszerna.h"
#include "verificationsonde.h"

#include <QDebug>

#include <memory>
#include <new>

namespace {

QString messageNonAccessibleInformation(const QString& fonction)
{
    return fonction + QStringLiteral("() n'est pas accessible.");
}

} // namespace

int ComposantZernaInformation::chargeRessources(QList<Ressource*>& ressources)
{
    // The name must stay identical to the one in verificationsSonde, and the stream functions must
    // mirror the handler's order: component state first, then resources.
    return verification::executeDansLaSonde(
        *this, QStringLiteral("zerna.information.ressources"),
        [this, &ressources] { return chargeRessourcesIci(ressources); },
        [&ressources](QDataStream& flux) { verification::ecritRessources(flux, ressources); },
        [&ressources](QDataStream& flux) { verification::litRessources(flux, ressources); });
}

QList<sonde::Verification> ComposantZernaInformation::verificationsSonde()
{
    return {{QStringLiteral("zerna.information.ressources"),
             [](sonde::Objets&, QDataStream& entree, QDataStream& sortie) {
                 // The object is built blank and takes its state from the stream, so litEtat has
                 // to run before chargeRessourcesIci, which works on the component's file.
                 ComposantZernaInformation c{QString(), QString(), QDir()};
                 c.litEtat(entree);
                 QList<Ressource*> ressources;
                 verification::litRessources(entree, ressources);
                 c.chargeRessourcesIci(ressources);
                 c.ecritEtat(sortie);
                 verification::ecritRessources(sortie, ressources);
                 // This list belongs to the handler and holds raw pointers, so it is freed here
                 // once its content has been written out.
                 qDeleteAll(ressources);
             }}};
}

int ComposantZernaInformation::chargeRessourcesIci(QList<Ressource*>& ressources)
{
    qDebug() << ">>ComposantZernaInformation<<";
    if (verifieFichier(true) != 0)
        return etat();

    // Chargée à la première recherche d'un point d'entrée, déchargée en sortant.
    plateforme::Bibliotheque librairie;
    // A failed load also gives nullptr, so the caller reports it as an inaccessible entry point
    // and only the trace tells the two cases apart.
    auto resous = [&librairie, this](const char* nom) -> void* {
        if (!librairie.chargee() && !librairie.charge(fichier().toStdString())) {
            qDebug().noquote() << "chargement de" << fichier()
                               << "impossible :" << QString::fromStdString(librairie.erreur());
            return nullptr;
        }
        return librairie.symbole(nom);
    };

    const auto donneNombre =
        reinterpret_cast<zerna::FonctionDonneNombreRessources>(resous("DonneNombreRessources"));
    if (!donneNombre) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(messageNonAccessibleInformation(QStringLiteral("DonneNombreRessources")));
        return etat();
    }
    std::uint16_t nombre = 0;
    std::uint16_t statut = donneNombre(&nombre);
    if (statut != 0) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(messageEchec(QStringLiteral("DonneNombreRessources"), statut));
        return etat();
    }
    qDebug().noquote() << "nombre de ressources" << nombre;

    // The second call receives &nombre and may change it, so the allocated count is kept apart.
    // With 3 announced, taille is 78 bytes; if 5 come back, decoding still stops at 3.
    const std::uint16_t alloue = nombre;
    const std::size_t taille = static_cast<std::size_t>(alloue) * zerna::TAILLE_ENTREE_RESSOURCE;
    // Au moins un octet, pour que la table ait une adresse même vide.
    std::unique_ptr<std::uint8_t[]> table(new (std::nothrow) std::uint8_t[taille > 0 ? taille : 1]());
    if (!table) {
        setEtat(ALLOCATION_IMPOSSIBLE);
        setCommentaire(QStringLiteral(
            "Un problème d'allocation mémoire est survenu lors de la recherche des informations Zerna"));
        return etat();
    }

    const auto donneTable =
        reinterpret_cast<zerna::FonctionDonneTableRessources>(resous("DonneTableRessources"));
    if (!donneTable) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(messageNonAccessibleInformation(QStringLiteral("DonneTableRessources")));
        return etat();
    }
    statut = donneTable(table.get(), &nombre);
    if (statut != 0) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(messageEchec(QStringLiteral("DonneTableRessources"), statut));
        return etat();
    }
    if (nombre > alloue)
        qDebug() << "DonneTableRessources annonce" << nombre << "entrées pour" << alloue << "allouées";

    // Every failing exit lies above, so a caller keeps its previous resources on error. After this
    // point pointers to the old ones are dangling.
    qDeleteAll(ressources);
    ressources.clear();
    ressources = zerna::litTableRessources(table.get(), taille, nombre);
    for (const Ressource* r : qAsConst(ressources)) {
        qDebug().noquote() << "Ressource" << r->nom() << r->alias() << "lad" << r->lad() << "pad" << r->pad()
                           << "canal" << r->indexCanal() << r->typeCanal() << "connexion"
                           << r->typeConnexion() << "protocole" << r->protocole();
    }
    return etat();
}
