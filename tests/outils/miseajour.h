// Les pairs de la mise à jour : un serveur HTTP ou HTTPS de mise à jour sur la boucle locale, une
// PKI d'essai et des paquets MSI signés fabriqués au moment voulu (tests, démonstration).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtGlobal>

class QTcpSocket;

namespace essaimaj {

// Un serveur de mise à jour sur 127.0.0.1 et un port libre. Chaque réponse ferme la connexion.
// Un chemin sans réponse déclarée reçoit 404.
class ServeurMaj : public QTcpServer {
    Q_OBJECT
public:
    struct Reponse {
        int statut = 200;
        QByteArray corps;
        // -1 : tout est envoyé d'un coup. Sinon les en-têtes seuls partent d'abord ; `envoiePartiel()`
        // envoie ce nombre d'octets du corps, `libere()` le reste.
        qint64 envoiPartiel = -1;
        // Les en-têtes et l'envoi partiel partent ensemble, puis la connexion est coupée.
        bool coupe = false;
        // En-tête Location d'une redirection.
        QByteArray redirection;
        // La requête est lue et rien n'est jamais répondu ; la connexion reste ouverte.
        bool muet = false;
        // Les en-têtes, puis le corps un octet toutes les `goutteMs` millisecondes.
        int goutteMs = 0;
        // Content-Length annoncé, quand il diffère du corps envoyé (-1 : la taille du corps ; -2 : pas
        // d'en-tête, la fin de la connexion clôt le corps).
        qint64 longueurAnnoncee = -1;
    };

    // Avec un certificat et sa clé, le serveur parle TLS.
    explicit ServeurMaj(const QSslCertificate& certificat = QSslCertificate(),
                        const QSslKey& cle = QSslKey());
    ~ServeurMaj() override;

    // Adresse de base à mettre dans [MAJ] url : http(s)://127.0.0.1:<port>/veskor
    QString url() const;
    // `chemin` décodé, par exemple "/veskor/version.txt".
    void sert(const QString& chemin, const Reponse& reponse);
    void sert(const QString& chemin, const QByteArray& corps, int statut = 200);
    // Chaque fichier sous `repertoire`, à son chemin relatif (par exemple "/veskor/version.txt").
    void sertRepertoire(const QString& repertoire);
    void retire(const QString& chemin);
    // Les cibles des requêtes reçues, décodées, dans l'ordre (forme absolue quand elle vient d'un client
    // passant par un mandataire).
    QStringList requetes() const { return m_requetes; }
    // Envoie la partie prévue du corps des réponses retenues. Qt 5 ne livre pas un corps arrivé avec
    // ses en-têtes avant la suite : le client doit avoir lu les en-têtes avant cet envoi.
    void envoiePartiel();
    // Envoie le reste des réponses retenues.
    void libere();
    int retenues() const;

signals:
    void requeteRecue(const QString& cible);

protected:
    void incomingConnection(qintptr descripteur) override;

private:
    void lit(QTcpSocket* socket);
    void repond(QTcpSocket* socket, const QString& cible);
    void goutte(const QPointer<QTcpSocket>& socket, const QByteArray& reste, int ms);

    QSslCertificate m_certificat;
    QSslKey m_cle;
    QMap<QString, Reponse> m_reponses;
    QStringList m_requetes;
    QMap<QTcpSocket*, QByteArray> m_tampons;
    struct Retenue {
        QPointer<QTcpSocket> socket;
        QByteArray partiel;
        QByteArray reste;
    };
    QList<Retenue> m_retenues;
};

// Un port de la boucle locale où personne n'écoute.
quint16 portFerme();

// Certificat autosigné pour 127.0.0.1 (openssl), dans `repertoire`. Vide quand openssl manque.
bool fabriqueCertificatServeur(const QString& repertoire, QSslCertificate& certificat, QSslKey& cle,
                               QString& erreur);

// Une PKI d'essai et des paquets MSI signés. fabrique() fait ceux des tests : deux autorités, un
// signataire de code chacune, et un paquet MSI (wixl) signé (osslsigncode) par l'autorité d'essai,
// altéré après signature, signé par l'autre autorité, et non signé, dans un répertoire temporaire.
// La démonstration fait les siens pièce à pièce, dans un répertoire qui reste.
class Paquets {
public:
    Paquets();
    explicit Paquets(const QString& repertoire);
    Paquets(const Paquets&) = delete;
    Paquets& operator=(const Paquets&) = delete;

    // Vide, ou ce qui manque (outil absent, commande en échec).
    QString fabrique();

    QString autoriteEssai() const { return chemin(QStringLiteral("essai-ac.pem")); }
    QString autoriteAutre() const { return chemin(QStringLiteral("autre-ac.pem")); }
    QByteArray signe() const { return lit(QStringLiteral("signe.msi")); }
    QByteArray nonSigne() const { return lit(QStringLiteral("paquet.msi")); }
    QByteArray altere() const { return lit(QStringLiteral("altere.msi")); }
    QByteArray signeParAutre() const { return lit(QStringLiteral("autre.msi")); }

    // Pièce à pièce ; chaque étape rend vide, ou ce qui manque. Les noms de fichiers sont relatifs
    // au répertoire des paquets.
    // Une autorité (<nom>-ac.pem, .key) et son signataire de code (<nom>-signataire.pem, .key) ;
    // sujets par défaut "/CN=Autorite <nom>" et "/CN=Editeur <nom>".
    QString fabriqueAutorite(const QString& nom, const QString& sujetAutorite = QString(),
                             const QString& sujetSignataire = QString());
    // Un paquet MSI fait par wixl depuis `wxs`, pour l'architecture donnée (x86, x64).
    QString fabriqueMsi(const QString& wxs, const QString& msi, const QString& architecture);
    // `paquet` signé par le signataire de l'autorité `nom`, écrit dans `sortie`.
    QString signePar(const QString& nom, const QString& paquet, const QString& sortie);
    QString chemin(const QString& nom) const { return QDir(m_chemin).filePath(nom); }

private:
    QByteArray lit(const QString& nom) const;
    QString lance(const QString& programme, const QStringList& arguments);

    QTemporaryDir m_temporaire;
    QString m_chemin;
};

} // namespace essaimaj
