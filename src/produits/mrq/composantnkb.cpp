/*
 * Checks the library file, then loads it, initialises it and unloads it, either here or through
 * the probe. The inherited charge() and initialise() do the work, and the outcome is read from the
 * component's state.
 */
#include "composantnkb.h"

#include "plateforme.h"
#include "verificationsonde.h"
#include "trace.h"

#include <QDebug>

ComposantNKB::ComposantNKB(const QString& nom, const QString& fichier, const QDir& repertoire,
                           const QString& versionProduit, const QString& cheminConfiguration)
    : ComposantNK(nom, fichier, repertoire, versionProduit, cheminConfiguration)
{
}

int ComposantNKB::executeDiagnostic()
{
    return verification::executeDansLaSonde(*this, QStringLiteral("mrq.nkb"),
                                            [this] { return executeDiagnosticIci(); });
}

int ComposantNKB::executeDiagnosticIci()
{
    qDebug() << ">ComposantNKB::executeDiagnostic";
    if (verifieFichier(true) != 0)
        return etat();

    const QString chemin = cheminBibliotheque();
    qDebug().noquote() << "\t Chargement de la librairie=" << trace::entreGuillemets(chemin);
    plateforme::Bibliotheque bibliotheque;
    charge(bibliotheque, chemin);
    // The returned boolean is not needed: on failure initialise() has already set the state and
    // message returned below.
    initialise(bibliotheque, "NKB", false, true);
    bibliotheque.decharge();
    qDebug() << "<ComposantNKB::executeDiagnostic";
    return etat();
}
