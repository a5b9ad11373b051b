// Le serveur d'accès local de remplacement (simulateurs/korvel) lancé sur 127.0.0.1:1943 avec un
// certificat auto-signé fabriqué par openssl : attaché pour un test, détaché pour la démonstration.
#pragma once

#include "postedetravail.h"
#include "processuspair.h"

#include <QByteArray>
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
    // Le serveur de remplacement, attaché : il s'arrête avec l'objet ; son script dans un répertoire
    // temporaire.
    ServeurAccesLocal();
    // `programme` (une copie du serveur sous le nom de l'exécutable de la suite), détaché : son script
    // et sa sortie dans `repertoire`, noté dans la liste d'arrêt `listeArret`.
    ServeurAccesLocal(const QString& programme, const QString& repertoire, const QString& listeArret);
    ServeurAccesLocal(const ServeurAccesLocal&) = delete;
    ServeurAccesLocal& operator=(const ServeurAccesLocal&) = delete;

    // Certificat auto-signé (cert.pem et sa clé key.pem) au nom de `hote`, fabriqué par openssl dans
    // `repertoire`. Faux, avec la raison, quand openssl manque ou échoue.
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
    QString attendLigne(const QString& debut, int attenteMs = PosteDeTravail::ATTENTE_MS);
    QStringList lignes() const { return m_processus.lignes(); }

    // Vrai quand quelque chose accepte déjà les connexions sur 127.0.0.1:1943.
    static bool portPris();
    static QString programme();

private:
    QString fichierScript() const;

    QTemporaryDir m_temporaire;
    QString m_repertoire;
    QString m_programme;
    ProcessusPair m_processus;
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
