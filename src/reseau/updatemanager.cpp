#include "updatemanager.h"

#include "chemins.h"
#include "configuration.h"
#include "constantes.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const char TEXTE_SERVEUR_INDISPONIBLE[] = "Le serveur de mise à jour veskor n'est pas disponible.";
const char TEXTE_INTERNET[] = "L'accès à internet ne fonctionne pas.";
const char TEXTE_RESEAU[] = "Le réseau ne fonctionne pas.";

// Compteur des requêtes du processus : 1, puis 0, -1...
int numeroRequete = 1;

} // namespace

UpdateManager::UpdateManager(QObject* parent, const Configuration* configuration)
    : QObject(parent), m_configuration(configuration)
{
    init();
    qDebug() << ">UpdateManager::UpdateManager npq : " << urlVersion().toString();
    const QList<QNetworkProxy> proxys =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(urlVersion(), QNetworkProxyQuery::UrlRequest));
    if (!proxys.isEmpty()) {
        qDebug() << "setProxy : " << proxys.first().hostName();
        m_accesReseau.setProxy(proxys.first());
    }
    connect(&m_accesReseau, &QNetworkAccessManager::sslErrors, this, &UpdateManager::sslErrors);
}

UpdateManager::~UpdateManager()
{
    if (m_reponse) {
        m_reponse->disconnect(this);
        m_reponse->abort();
    }
    delete m_fichierVersion;
}

void UpdateManager::init()
{
    qDebug() << ">UpdateManager::init";
    m_urlServeur = (m_configuration ? m_configuration->url() : QString()) + QLatin1Char('/');
    qDebug() << "\t url serveur=" << m_urlServeur;
    m_majDisponible = false;
    m_etat = 0;
    m_message.clear();
    m_messageReseau.clear();
    m_nomInstalleur.clear();
    qDebug() << "<UpdateManager::init";
}

QUrl UpdateManager::urlVersion() const
{
    return QUrl(m_urlServeur + QStringLiteral("version.txt"));
}

QUrl UpdateManager::urlInstalleur() const
{
    return QUrl(m_urlServeur + m_nomInstalleur);
}

QString UpdateManager::nomFichierInstalleur() const
{
    QString nom = m_nomInstalleur;
    nom.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString fichier = nom.mid(nom.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
    if (fichier.isEmpty() || fichier == QLatin1String(".") || fichier == QLatin1String(".."))
        return QString();
    return fichier;
}

QString UpdateManager::cheminInstalleur() const
{
    const QString fichier = nomFichierInstalleur();
    if (fichier.isEmpty() || m_repertoireTelechargement.isEmpty())
        return QString();
    return m_repertoireTelechargement + QDir::separator() + fichier;
}

void UpdateManager::diagnosticReseau()
{
    qDebug() << ">>UpdateManager::diagnosticReseau<<";
    emit addSequence(1);
    if (m_reponse) {
        // Un test précédent est encore en cours : il ne compte plus.
        m_reponse->disconnect(this);
        m_reponse->abort();
        m_reponse->deleteLater();
        m_reponse = nullptr;
    }
    delete m_fichierVersion;
    m_fichierVersion = new QFile(repertoireLog().absolutePath() + QStringLiteral("//") + QStringLiteral("version.txt"));
    m_fichierVersion->open(QIODevice::WriteOnly | QIODevice::Truncate);
    m_etat = 0;
    m_message.clear();
    m_messageReseau.clear();
    envoieRequete();
}

void UpdateManager::envoieRequete()
{
    qDebug() << "lanceTestreseau no" << numeroRequete-- << "url=" << urlVersion().toString();
    m_reponse = m_accesReseau.get(QNetworkRequest(urlVersion()));
    connect(m_reponse, &QNetworkReply::finished, this, &UpdateManager::httpFinished);
    connect(m_reponse, &QNetworkReply::readyRead, this, &UpdateManager::httpReadyRead);
}

void UpdateManager::httpReadyRead()
{
    if (m_fichierVersion && m_reponse)
        m_fichierVersion->write(m_reponse->readAll());
}

void UpdateManager::httpFinished()
{
    qDebug() << ">>UpdateManager::httpFinished<<";
    QNetworkReply* reponse = m_reponse;
    m_reponse = nullptr;
    if (!m_fichierVersion || !reponse)
        return;
    m_fichierVersion->flush();
    m_fichierVersion->close();
    if (reponse->error() != QNetworkReply::NoError) {
        m_fichierVersion->remove();
        m_message = QString::fromUtf8(TEXTE_INTERNET);
        m_messageReseau = QString::fromUtf8(TEXTE_RESEAU);
        m_etat = 2;
        qDebug() << m_messageReseau << reponse->errorString();
    }
    reponse->deleteLater();

    const qint64 taille = QFileInfo(m_fichierVersion->fileName()).exists() ? QFileInfo(m_fichierVersion->fileName()).size() : 0;
    if (taille < 10 || taille > 100) {
        m_message = QString::fromUtf8(TEXTE_INTERNET);
        m_etat = 2;
        emit httpFinish(2);
        return;
    }
    if (m_etat != 0) {
        emit httpFinish(m_etat);
        return;
    }
    QStringList lignes;
    if (m_fichierVersion->open(QIODevice::ReadOnly | QIODevice::Text)) {
        lignes = lignesTexte(decodeTexte(m_fichierVersion->readAll()));
        m_fichierVersion->close();
    }
    m_fichierVersion->remove();
    if (lignes.size() >= 2) {
        const QString versionPubliee = lignes.at(0);
        m_nomInstalleur = lignes.at(1);
        if (!m_nomInstalleur.endsWith(QLatin1String(".msi"), Qt::CaseInsensitive)) {
            m_message = QString::fromUtf8(TEXTE_SERVEUR_INDISPONIBLE);
            m_etat = 1;
        } else {
            m_majDisponible =
                versionPubliee.compare(QLatin1String(veskor::VERSION_PROGRAMME), Qt::CaseInsensitive) > 0;
        }
    } else {
        m_message = QString::fromUtf8(TEXTE_SERVEUR_INDISPONIBLE);
        m_etat = 1;
    }
    emit httpFinish(m_etat);
}

void UpdateManager::sslErrors(QNetworkReply* reponse, const QList<QSslError>& erreurs)
{
    // Aucune erreur TLS n'est acceptée : la réponse échoue et le test finit avec le code 2.
    if (reponse != m_reponse)
        return;
    QStringList textes;
    for (const QSslError& e : erreurs)
        textes << e.errorString();
    qDebug() << "UpdateManager::sslErrors" << textes.join(QStringLiteral(", "));
}
