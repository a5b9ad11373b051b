/*
 * Runs a component check in the probe session when one is open, and in this process otherwise. The
 * component's state, followed by optional extra data, is serialized into a byte array and sent;
 * the reply is read back in the same order. The two resource functions supply such extra data for
 * lists of readers. Writer and reader must agree on field order, types and stream version, as the
 * stream carries no field names.
 */
#include "verificationsonde.h"

#include "ressource.h"

namespace verification {

// On both local paths, entree and sortie are not called: ici() works directly on the caller's
// objects and its result is returned as is.
int executeDansLaSonde(Composant& composant, const QString& nom, const std::function<int()>& ici,
                       const Flux& entree, const Flux& sortie, int attentePermiseMs)
{
    sonde::Session* session = sonde::Session::courante();
    if (!session)
        return ici();
    QByteArray octets;
    {
        // The inner block destroys the stream before octets is sent. The version is fixed before
        // the first write so that both ends encode types such as QString alike.
        QDataStream flux(&octets, QIODevice::WriteOnly);
        flux.setVersion(sonde::VERSION_FLUX);
        composant.ecritEtat(flux);
        if (entree)
            entree(flux);
    }
    const sonde::Resultat r = session->execute(nom, octets, attentePermiseMs);
    // Tested before the general failure case, so that an unavailable probe leads to a local run
    // and not to a component marked as failing.
    if (r.issue == sonde::Resultat::Indisponible)
        return ici();
    if (!r.reussie()) {
        composant.marqueDefaillance(
            sonde::messageDefaut(composant.fichier(), r, session->limiteMs() + qMax(0, attentePermiseMs)));
        return composant.etat();
    }
    QDataStream flux(r.sortie);
    flux.setVersion(sonde::VERSION_FLUX);
    composant.litEtat(flux);
    if (sortie)
        sortie(flux);
    return composant.etat();
}

void ecritRessources(QDataStream& flux, const QList<Ressource*>& ressources)
{
    // The count goes first so that the reader knows how many records follow. It is cast to qint32
    // to give it a fixed width whatever type size() returns.
    flux << static_cast<qint32>(ressources.size());
    for (const Ressource* r : ressources) {
        flux << r->nom() << r->alias() << r->lad() << r->pad() << r->indexCanal() << r->typeCanal()
             << r->typeConnexion() << r->protocole() << r->etatLecture() << r->compteur() << r->etatPresence()
             << r->etatTension();
    }
}

void litRessources(QDataStream& flux, QList<Ressource*>& ressources)
{
    qint32 nombre = 0;
    flux >> nombre;
    QList<Ressource*> lues;
    // The status check ends the loop once the stream runs out or is corrupt, whatever count was
    // announced. A zero or negative count reads no record.
    for (qint32 i = 0; i < nombre && flux.status() == QDataStream::Ok; ++i) {
        QString nom, alias;
        int lad = 0, pad = 0, indexCanal = 0, typeCanal = 0, typeConnexion = 0, protocole = 0,
            etatLecture = 0;
        short compteur = 0, etatPresence = 0, etatTension = 0;
        flux >> nom >> alias >> lad >> pad >> indexCanal >> typeCanal >> typeConnexion >> protocole >>
            etatLecture >> compteur >> etatPresence >> etatTension;
        auto* r = new Ressource(nom, alias, lad, pad, indexCanal, typeCanal, typeConnexion, protocole);
        r->setEtatLecture(etatLecture);
        r->setCompteur(compteur);
        r->setEtatPresence(etatPresence);
        r->setEtatTension(etatTension);
        lues.append(r);
    }
    // Les mêmes ressources, relues après leur interrogation : les enregistrements restent ceux que
    // le produit a déjà distribués, seul leur état change.
    bool memes = lues.size() == ressources.size();
    for (int i = 0; memes && i < lues.size(); ++i)
        memes =
            lues.at(i)->nom() == ressources.at(i)->nom() && lues.at(i)->alias() == ressources.at(i)->alias();
    if (memes) {
        for (int i = 0; i < lues.size(); ++i) {
            // Only the four state values are copied into the existing objects, so pointers already
            // held elsewhere stay valid. The other integers keep their previous values.
            ressources.at(i)->setEtatLecture(lues.at(i)->etatLecture());
            ressources.at(i)->setCompteur(lues.at(i)->compteur());
            ressources.at(i)->setEtatPresence(lues.at(i)->etatPresence());
            ressources.at(i)->setEtatTension(lues.at(i)->etatTension());
        }
        qDeleteAll(lues);
        return;
    }
    // The list takes ownership of the new objects; any pointer to the old ones is dangling from
    // here on.
    qDeleteAll(ressources);
    ressources = lues;
}

} // namespace verification
