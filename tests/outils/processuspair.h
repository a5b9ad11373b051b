// Un pair lancé par un test, par la démonstration ou par les mesures : serveur, démon, carte
// virtuelle. Attaché (par défaut), il s'arrête avec l'objet et sa sortie arrive par des tubes.
// Détaché, il survit à l'objet et au programme qui l'a lancé : sa sortie et ses erreurs vont dans
// des fichiers, et il est noté dans une liste d'arrêt (son pid et son instant de départ) que le
// script d'arrêt du poste relit (PosteDeTravail::ecritScriptArret).
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ProcessusPair {
public:
    ProcessusPair() = default;
    ~ProcessusPair();
    ProcessusPair(const ProcessusPair&) = delete;
    ProcessusPair& operator=(const ProcessusPair&) = delete;

    // À appeler avant demarre() : le processus sera détaché, noté dans `listeArret`, sa sortie dans
    // `<base>.sortie` et ses erreurs dans `<base>.erreurs` (perdues quand `base` est vide).
    void detache(const QString& listeArret, const QString& base = QString());
    bool detache() const { return !m_listeArret.isEmpty(); }
    void setEnvironnement(const QProcessEnvironment& environnement) { m_environnement = environnement; }

    // Lance le programme ; faux avec la raison s'il ne démarre pas.
    bool demarre(const QString& programme, const QStringList& arguments, QString& raison);
    bool tourne();
    qint64 pid() const { return m_pid; }

    // Attend une ligne de la sortie standard qui commence par `debut` et la rend ; vide quand elle
    // ne vient pas à temps ou que le processus s'arrête avant.
    QString attendLigne(const QString& debut, int attenteMs);
    QStringList lignes() const { return m_lignes; }
    // Tout ce que le processus a écrit jusqu'ici : sortie standard, puis erreurs.
    QString sortie();
    QString erreurs();
    // Code de sortie d'un processus attaché, terminé normalement ; -1 sinon.
    int codeSortie() const;
    bool attendFin(int attenteMs);

    // Arrête le processus (SIGTERM, puis SIGKILL s'il ne s'arrête pas), attaché ou détaché. Un pair
    // détaché n'est jamais arrêté par la destruction de l'objet.
    void arrete();

    // Note un processus détaché dans une liste d'arrêt.
    static void note(qint64 pid, const QString& listeArret);
    // L'instant de départ d'un processus (depuis le démarrage de la machine) : avec le pid, il
    // distingue le processus d'un autre qui aurait repris son numéro. Vide quand il n'existe plus.
    static QByteArray instantDepart(qint64 pid);

private:
    // Propre au système : attente après une demande de fin, et la fin demandée ou forcée d'un pair.
    static int attenteDemandeFin();
    static void signaleFin(qint64 pid, bool forcee);
    void litSortie();
    QByteArray litFichier(const QString& suffixe, qint64 depuis = 0) const;

    QProcess m_processus;
    QProcessEnvironment m_environnement;
    QString m_listeArret;
    QString m_base;
    qint64 m_pid = 0;
    QByteArray m_depart;
    qint64 m_lus = 0;
    QStringList m_lignes;
    QByteArray m_reste;
};
