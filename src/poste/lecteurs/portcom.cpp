/*
 * Walks the port devices, keeps those whose service is a known serial one and builds a PortCOM
 * from the number in the friendly name. A device that cannot be read is noted and skipped, so
 * ports can be returned together with a nonzero code. Errors are kept in the static fields of
 * PortCOM, and PortCOM::retreive runs last to replace the technical message with a general one
 * chosen from the code.
 */
#include "portcom.h"

#include "chemins.h"
#include "plateforme.h"
#include "trace.h"

#include <QDebug>

#include <climits>
#include <vector>

QString PortCOM::messageN1 = QStringLiteral("N1 PortCOM");
QString PortCOM::messageN2 = QStringLiteral("N2 PortCOM");
int PortCOM::codeAnomalie = 0;

// messageN1 is set even when nothing failed, so the code, not the text, tells whether there is an
// anomaly.
void PortCOM::retreive()
{
    qDebug() << ">>PortCOM::retreive<<";
    if (codeAnomalie != 0) {
        if (codeAnomalie == 3 || codeAnomalie == 4 || codeAnomalie == 22)
            messageN2 = QStringLiteral("Le logiciel ne parvient pas a accéder aux ports COM.");
        else
            messageN2 = QStringLiteral("Autre probleme");
    }
    messageN1 = QStringLiteral(
        "Le logiciel ne parvient pas à faire la liste des ports COM. Veuillez contacter le support.");
}

// In "USB Serial Port (COM7)", p is 17 and the character at 21 is the parenthesis, so one digit is
// read: 7. With "(COM12)" that character is 2, so two are read: 12. The result is -1 without "COM"
// and 0 when no number can be read after it.
int PortCOMW::numeroPort(const QString& nomConvivial)
{
    const int p = nomConvivial.indexOf(QLatin1String("COM"));
    if (p < 0)
        return -1;
    // Un chiffre quand la parenthèse fermante le suit, sinon deux.
    const bool unChiffre = nomConvivial.mid(p + 4, 1) == QLatin1String(")");
    const QString chiffres = nomConvivial.mid(p + 3, unChiffre ? 1 : 2);
    if (chiffres.isEmpty())
        return 0;
    for (const QChar c : chiffres) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return chiffres.toInt(nullptr, 10);
}

namespace {

// Propriété d'un périphérique en texte : seuls les octets imprimables restent, si bien qu'un texte
// UTF-16 devient ses caractères ASCII.
QString texteDe(const std::vector<std::uint8_t>& octets)
{
    QString texte;
    const int longueur =
        octets.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(octets.size());
    afficheBuffer(octets.data(), longueur, texte);
    return texte;
}

// Each call replaces the previous error, so the last one remains. The trace is written here
// because PortCOM::retreive later overwrites this text.
void erreur(int code, const QString& message)
{
    PortCOM::codeAnomalie = code;
    PortCOM::messageN2 = message;
    qDebug().noquote() << trace::entreGuillemets(PortCOM::messageN2);
}

} // namespace

int PortCOMW::retreive(QList<PortCOM*>& portsCOM)
{
    qDebug() << ">>PortCOMW::retreive<<";
    PortCOM::codeAnomalie = 0;

    plateforme::PeripheriquesPorts peripheriques;
    if (!peripheriques.ouvre()) {
        erreur(3, QStringLiteral("Impossible de lister les périphériques. Erreur= ") +
                      QString::number(peripheriques.erreur()));
    } else {
        std::vector<std::uint8_t> octets;
        unsigned index = 0;
        for (; peripheriques.existe(index); ++index) {
            if (!peripheriques.propriete(index, plateforme::ProprietePeripherique::Service, octets)) {
                erreur(4, QStringLiteral("Problème d'allocation mémoire 1. Erreur= ") +
                              QString::number(peripheriques.erreur()));
                continue;
            }
            const QString service = texteDe(octets);
            bool serie = false;
            // One match out of the three is enough, and the comparison is case-sensitive.
            if (service.contains(QLatin1String("Serial"))) {
                qDebug() << "port serie";
                serie = true;
            }
            if (service.contains(QLatin1String("usbser"))) {
                qDebug() << "port usb";
                serie = true;
            }
            if (service.contains(QLatin1String("PCIeSer"))) {
                qDebug() << "port PCIeSer";
                serie = true;
            }
            if (!serie)
                continue;

            if (!peripheriques.propriete(index, plateforme::ProprietePeripherique::NomConvivial, octets)) {
                erreur(4, QStringLiteral("Problème d'allocation mémoire 2. Erreur= ") +
                              QString::number(peripheriques.erreur()));
                continue;
            }
            const QString nomConvivial = texteDe(octets);
            const int numero = numeroPort(nomConvivial);
            // Only -1 drops the device; an unreadable number is kept as port 0.
            if (numero >= 0)
                portsCOM.append(
                    new PortCOM(QStringLiteral("Port COM") + QString::number(numero), nomConvivial, numero));
        }
        // Read right after the loop to learn why existe() stopped. Running out of devices is the
        // normal end; another error gives 22, which replaces a 4 noted on the way.
        const unsigned long fin = peripheriques.erreur();
        if (fin != 0 && fin != plateforme::ERREUR_PLUS_D_ELEMENT)
            erreur(22, QStringLiteral("Problème Port COM. Erreur= ") + QString::number(fin));
    }

    PortCOM::retreive();
    return PortCOM::codeAnomalie;
}
