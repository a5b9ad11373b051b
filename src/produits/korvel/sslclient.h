#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

#include <memory>

class QSslSocket;

// Un échange HTTPS bloquant avec le serveur d'accès local (127.0.0.1:1943) : demande de version,
// réponse lue jusqu'à ce que la version y soit entière, que le serveur ferme ou que le délai de tout
// l'échange passe ; chaque étape écrite dans la trace. Créé, utilisé et détruit sur le fil qui
// appelle secureConnect() ; les attentes bloquent ce fil seul.
class SslClient : public QObject {
    Q_OBJECT
public:
    // `delaiMs` : tout l'échange (connexion, poignée de main, réponse).
    explicit SslClient(int delaiMs = DELAI_MS);
    ~SslClient() override;
    SslClient(const SslClient&) = delete;
    SslClient& operator=(const SslClient&) = delete;

    static constexpr quint16 PORT = 1943;
    static constexpr int DELAI_MS = 3000;
    // Au-delà, la réponse n'est plus gardée : la version est au début.
    static constexpr int REPONSE_MAX = 64 * 1024;
    // La version est entière quand "korvel" est suivi, plus loin, de "<".
    static bool versionComplete(const QString& reponse);
    // Octets exacts de la demande de version (ligne de requête et hôte sur une seule ligne).
    static QByteArray requete();

    // Réponse du dernier échange ; vide quand rien n'est arrivé.
    QString reponse() const { return m_reponse; }

public slots:
    void secureConnect();

private slots:
    void sendData(const QString& data);
    void socketReadyRead();
    void socketStateChanged(QAbstractSocket::SocketState state);
    void sslErrors(const QList<QSslError>& errors);

private:
    std::unique_ptr<QSslSocket> m_socket;
    QString m_reponse;
    QByteArray m_recu;
    bool m_finRecue = false; // un NUL est arrivé : rien après lui ne compte
    int m_delaiMs;
};
