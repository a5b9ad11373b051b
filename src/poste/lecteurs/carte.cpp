/*
 * Turns the resources of the serial readers into one line of text per card present, tracing every
 * resource on the way, kept or not. The resources are only read, while each string appended to the
 * list is allocated here and is left for the caller to delete.
 */
#include "lecteurlkp.h"

#include "ressource.h"

#include <QDebug>

void Carte::retreive(QList<Ressource*>& ressources, QList<QString*>& cartes)
{
    qDebug() << ">Carte::retreive";
    qDebug().noquote() << QStringLiteral("\t Nombre de ressource pour carte=%1").arg(ressources.size());
    for (const Ressource* r : qAsConst(ressources)) {
        qDebug().noquote() << QStringLiteral("\t Protocole=") + QString::number(r->protocole()) +
                                  QStringLiteral(" EtatPresence=") + QString::number(r->etatPresence()) +
                                  QStringLiteral(" Nom=") + r->nom() + QStringLiteral(" Alias=") + r->alias();
        // All three conditions must hold for a card: with protocol 0 and presence 1, a resource
        // whose alias differs from its name is still passed over.
        if (r->protocole() != 0 || r->etatPresence() != 1 || r->nom() != r->alias())
            continue;
        qDebug().noquote() << QStringLiteral("\t Sous tension=") + QString::number(r->etatTension());
        // Le morceau qui suit le nom finit par un blanc et le suivant en commence un : deux blancs.
        cartes.append(new QString(
            QStringLiteral("Carte ") + QStringLiteral("présente dans le lecteur LKP ") +
            QStringLiteral("COM") + QString::number(r->indexCanal()) + QStringLiteral(" \"") + r->nom() +
            QStringLiteral("\" ") +
            (r->etatTension() == 1 ? QStringLiteral(" (sous ") : QStringLiteral(" (hors ")) +
            QStringLiteral("tension, compteur= ") + QString::number(r->compteur()) + QLatin1Char(')')));
    }
    qDebug() << "<Carte::retreive";
}
