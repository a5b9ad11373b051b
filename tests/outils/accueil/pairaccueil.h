// Le service d'accueil des rapports pour un essai, démarré par scripts/accueil-essai.sh : une
// autorité d'essai, un groupe PostgreSQL jetable et veskor-accueil sur 127.0.0.1, port libre. Un
// seul par programme de test suffit (démarrer la base prend une à deux secondes) ; d'autres instances
// du service, autrement configurées, peuvent s'ajouter sur la même base. VESKOR_ACCUEIL_GARDE=1 garde
// le répertoire de l'essai (journaux, configuration) après la fin du test.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class PairAccueil {
public:
    struct Options {
        QString cle;       // [ENVOI] cle ; vide : aucune
        int debit = 1000;  // [LIMITES] debitParMinute
        qint64 taille = 0; // [LIMITES] tailleMax ; 0 : celle par défaut
        bool durable = false;
        bool sansService = false;
        QString base; // la base du groupe ; vide : accueil (instances ajoutées seulement)
    };

    PairAccueil();
    ~PairAccueil();
    PairAccueil(const PairAccueil&) = delete;
    PairAccueil& operator=(const PairAccueil&) = delete;

    // Rend "" quand tout tourne, sinon ce qui manque.
    QString demarre(const Options& options);
    QString demarre() { return demarre(Options()); }

    QString repertoire() const { return m_repertoire.path(); }
    QUrl url() const { return m_url; }
    QString autorite() const { return m_autorite; }
    QString configuration() const { return m_configuration; }
    QString connexion() const { return m_connexion; }
    QString cle() const { return m_cle; }
    QString programme() const;

    // Une autre instance du service sur la même base, configurée par `options` ; rend son adresse
    // (vide quand elle ne démarre pas, `raison` dit pourquoi).
    QUrl demarreService(const QString& nom, const Options& options, QString& raison);
    void arreteService(const QString& nom = QStringLiteral("accueil"));
    // Ce que l'instance `nom` a écrit (son journal).
    QString journal(const QString& nom = QStringLiteral("accueil")) const;

    bool arreteBase();
    bool demarreBase();

    // Les lignes que psql rend pour `requete` (colonnes séparées par |) ; `ok` faux sur une erreur.
    QStringList sql(const QString& requete, bool* ok = nullptr, const QString& base = QString());
    // La première colonne de la première ligne, en entier (-1 sur une erreur).
    qint64 nombre(const QString& requete, const QString& base = QString());

    // Lance veskor-accueil (celui de la construction) avec `arguments` et `entree` sur son entrée
    // standard ; rend son code de sortie (-1 : tué, ou pas fini en une minute), sa sortie et ses erreurs.
    int lanceProgramme(const QStringList& arguments, const QByteArray& entree = QByteArray(),
                       QString* sortie = nullptr, QString* erreurs = nullptr) const;

    static QString script();

private:
    bool lance(const QStringList& arguments, QString& sortie, QString* erreurs = nullptr,
               int delaiMs = 120000);

    QTemporaryDir m_repertoire;
    QUrl m_url;
    QString m_autorite;
    QString m_configuration;
    QString m_connexion;
    QString m_cle;
    bool m_demarre = false;
};
