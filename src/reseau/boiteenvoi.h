// La boîte d'envoi : le dossier "envoi" du répertoire des journaux, où chaque rapport à envoyer au
// service d'assistance est déposé (son corps JSON compressé en gzip) avant de partir, et d'où il
// n'est retiré qu'une fois reçu. Rien ne se perd sans réseau : ce qui n'est pas parti y reste et
// repart au prochain envoi. Les dix plus récents sont gardés.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>

class BoiteEnvoi {
public:
    static constexpr int NOMBRE_GARDE = 10;
    // Un corps déposé plus gros n'est pas relu (un rapport compressé fait quelques centaines de Ko).
    static constexpr qint64 TAILLE_MAX = 64 * 1024 * 1024;

    struct Envoi {
        QString id;
        QString chemin;
        QDateTime date; // du dépôt
    };

    explicit BoiteEnvoi(const QDir& repertoireJournaux);

    QDir repertoire() const { return m_repertoire; }

    // Dépose le corps JSON de l'envoi `id`, compressé ; un envoi déjà déposé sous le même id est
    // remplacé. Au-delà des dix plus récents, les plus anciens sont retirés (tracé). Rend l'envoi,
    // ou un envoi sans chemin et `erreur`.
    Envoi depose(const QString& id, const QByteArray& corps, QString& erreur);
    // Les envois en attente, du plus ancien au plus récent, hors l'envoi `sauf`.
    QList<Envoi> enAttente(const QString& sauf = QString()) const;
    // Le corps déposé (compressé) ; vide et `erreur` quand il ne se lit pas.
    static QByteArray litCorps(const Envoi& envoi, QString& erreur);
    void retire(const Envoi& envoi) const;

    // Note un reçu dans l'historique des envois (historique/envois.txt du répertoire des journaux).
    void noteRecu(const Envoi& envoi, const QString& phrase) const;
    QString fichierHistorique() const;

    static QByteArray gzip(const QByteArray& donnees);

private:
    QDir m_journaux;
    QDir m_repertoire;
};
