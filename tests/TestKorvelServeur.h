// Outils des tests du serveur d'accès local : le serveur de remplacement lancé sur 127.0.0.1:1943
// avec un certificat auto-signé fabriqué par openssl, et la capture de la trace.
#pragma once

#include "capturetrace.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Certificats auto-signés fabriqués par openssl : l'un au nom de localhost, l'autre d'un autre hôte.
class CertificatsDeTest {
public:
    CertificatsDeTest();
    // Vide quand les deux sont prêts, sinon la raison.
    QString raison() const { return m_raison; }
    QString localhost() const { return m_localhost.path(); }
    QString autreHote() const { return m_autreHote.path(); }

private:
    QTemporaryDir m_localhost;
    QTemporaryDir m_autreHote;
    QString m_raison;
};

class ServeurAccesLocal {
public:
    ServeurAccesLocal();
    ~ServeurAccesLocal();
    ServeurAccesLocal(const ServeurAccesLocal&) = delete;
    ServeurAccesLocal& operator=(const ServeurAccesLocal&) = delete;

    // Certificat auto-signé (et sa clé) au nom de `hote`, fabriqué par openssl dans `repertoire`.
    // Faux, avec la raison, quand openssl manque ou échoue.
    static bool fabriqueCertificat(const QString& repertoire, const QString& hote, QString& raison);

    // Script relu par le serveur à chaque connexion : mode (reponse, morceaux, muet, ferme),
    // réponse, second morceau, attente entre les deux.
    void script(const QString& mode, const QByteArray& reponse = QByteArray(),
                const QByteArray& suite = QByteArray(), int pauseMs = 300);

    // Lance le serveur avec le certificat de `repertoireCertificat` et attend sa ligne "PRET".
    // Rend vide quand il est prêt, sinon la raison ; `sauter` dit alors si le manque vient de
    // l'environnement (le port pris par un programme étranger au test).
    QString demarre(const QString& repertoireCertificat, bool& sauter);
    void arrete();

    // Attend une ligne de la sortie du serveur qui commence par `debut` et la rend (vide sinon).
    QString attendLigne(const QString& debut, int attenteMs = 5000);
    QStringList lignes() const { return m_lignes; }

    // Vrai quand quelque chose accepte déjà les connexions sur 127.0.0.1:1943.
    static bool portPris();
    static QString programme();

private:
    void litSortie();

    QTemporaryDir m_travail;
    QProcess m_processus;
    QStringList m_lignes;
    QByteArray m_reste;
};

// Un serveur qui ne démarre pas fait échouer le test, sauf quand l'environnement en est la cause.
#define DEMARRE_SERVEUR(serveur, certificats, repertoire)                                                    \
    do {                                                                                                     \
        if (!(certificats).raison().isEmpty())                                                               \
            QSKIP(qPrintable((certificats).raison()));                                                       \
        bool sauter_ = false;                                                                                \
        const QString raison_ = (serveur).demarre(repertoire, sauter_);                                      \
        if (!raison_.isEmpty()) {                                                                            \
            if (sauter_)                                                                                     \
                QSKIP(qPrintable(raison_));                                                                  \
            QFAIL(qPrintable(raison_));                                                                      \
        }                                                                                                    \
    } while (false)
