/*
 * Runs the interface library through a file check, loading, initialisation and unloading, directly
 * or through the probe. Failures are recorded in the component's state, which is the return value.
 */
#include "composantnkc.h"

#include "plateforme.h"
#include "verificationsonde.h"

#include <QDebug>

ComposantNKC::ComposantNKC(const QString& nom, const QString& fichier, const QDir& repertoire,
                           const QString& versionProduit, const QString& cheminConfiguration)
    : ComposantNK(nom, fichier, repertoire, versionProduit, cheminConfiguration)
{
}

int ComposantNKC::executeDiagnostic()
{
    return verification::executeDansLaSonde(*this, QStringLiteral("mrq.nkc"),
                                            [this] { return executeDiagnosticIci(); });
}

int ComposantNKC::executeDiagnosticIci()
{
    // Nothing is loaded when the file check fails, and its state is returned as it is.
    if (verifieFichier(true) != 0)
        return etat();

    const QString chemin = cheminBibliotheque();
    qDebug().noquote() << chemin;
    plateforme::Bibliotheque bibliotheque;
    charge(bibliotheque, chemin);
    // Ce message-ci de la suite n'a pas de point final.
    initialise(bibliotheque, "NKC", false, false);
    bibliotheque.decharge();
    return etat();
}
