/*
 * Matches the COM ports with the resources by channel number and appends reader entries for each
 * port, including entries that say a reader is absent or not configured. A failure adds one more
 * entry and is also left in the static code and texts of Lecteur. A PC/SC listing run afterwards
 * reads that code: 31 makes it add its own error entry if it fails too.
 */
#include "lecteurlkp.h"

#include "lecteur.h"
#include "portcom.h"
#include "ressource.h"

#include <QDebug>

namespace {

// Compares descriptions, which contain the port number, so several resources on one channel give a
// single reader.
bool dejaTrouve(const QList<Lecteur*>& lecteurs, const QString& description)
{
    for (const Lecteur* l : lecteurs) {
        if (l->description() == description)
            return true;
    }
    return false;
}

} // namespace

int LecteurLKP::retreive(QList<PortCOM*>& portsCOM, QList<Ressource*>& ressources, QList<Lecteur*>& lecteurs)
{
    Lecteur::codeAnomalie = 0;
    Lecteur::messageN1.clear();
    Lecteur::messageN2.clear();
    QString portCourant;
    qDebug() << ">LecteurLKP::retreive";

    // 0 means success, 1 a port whose description lacks "COM", and 3 no reader found; an empty
    // port list keeps 3.
    int issue = 3;
    if (!portsCOM.isEmpty()) {
        issue = 0;
        int trouves = 0;
        for (const PortCOM* port : qAsConst(portsCOM)) {
            portCourant = port->description();
            qDebug().noquote() << QStringLiteral("port ") + portCourant;
            if (!portCourant.contains(QLatin1String("COM"))) {
                issue = 1;
                continue;
            }
            const int n = port->numero();
            const QString numero = QString::number(n);
            const QString nom = QLatin1String(Lecteur::PREFIXE_SERIE) + numero;
            bool repondu = false;
            bool absent = false;
            for (const Ressource* r : qAsConst(ressources)) {
                // Resources of other channels are ignored, and a read state other than 1 or 2
                // leaves both flags as they are.
                if (r->indexCanal() != n)
                    continue;
                if (r->etatLecture() == 1) {
                    qDebug().noquote() << numero + QStringLiteral(" présent");
                    const QString description = QStringLiteral("Lecteur COM") + numero;
                    if (!dejaTrouve(lecteurs, description)) {
                        lecteurs.append(new Lecteur(description, nom, 0, n));
                        ++trouves;
                        repondu = true;
                    }
                } else if (r->etatLecture() == 2) {
                    qDebug().noquote() << numero + QStringLiteral(" non présent");
                    absent = true;
                }
            }
            if (absent)
                lecteurs.append(new Lecteur(QStringLiteral("Lecteur absent"), nom, 1, 0));
            else if (!repondu)
                lecteurs.append(new Lecteur(QStringLiteral("Aucun lecteur configuré"), nom, 1, 0));
        }
        // This also replaces 1, so code 28 remains only when a reader was found beside a badly
        // described port.
        if (trouves == 0)
            issue = 3;
    }

    if (issue != 0) {
        Lecteur::messageN1 = QStringLiteral("Aucun lecteur LKP n'a été reconnu.");
        Lecteur::messageN2 = Lecteur::messageN1;
        qDebug().noquote() << QStringLiteral("errlkp() err = 0x") + QString::number(issue, 16);
        if (issue == 3) {
            Lecteur::codeAnomalie = 31;
            Lecteur::messageN2 += QStringLiteral(" Vérifiez le branchement de vos lecteurs.");
        } else {
            Lecteur::codeAnomalie = 28;
            Lecteur::messageN2 +=
                QStringLiteral(" Nom du port COM incorrect nom =") + portCourant + QLatin1Char('.');
        }
        // The failure is shown as an entry of the list too, with the anomaly code as its state and
        // 0 as its number.
        lecteurs.append(
            new Lecteur(Lecteur::messageN2, QStringLiteral("Erreur LKP"), Lecteur::codeAnomalie, 0));
    }
    qDebug().noquote() << QStringLiteral("<LecteurLKP::retreive Erreur=") +
                              QString::number(Lecteur::codeAnomalie);
    return Lecteur::codeAnomalie;
}
