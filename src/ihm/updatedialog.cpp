/*
 * Asks the user to confirm an update, downloads the installer package to a new file in its own
 * directory, checks its signature and launches it. While m_reponse is set a download is running,
 * and a second request only brings the window back. Received bytes go from the reply to m_fichier.
 * User cancellation, a limit, a write error and a TLS error each abort the reply, so these endings
 * meet in httpFinished(), which reads the flags left behind to decide between deleting the file
 * and calling lanceInstalleur().
 */
#include "updatedialog.h"

#include "ui_updatedialog.h"

#include "chemins.h"
#include "configuration.h"
#include "plateforme.h"
#include "telechargement.h"
#include "updatemanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStackedWidget>

#include <climits>

namespace {

// Ce que la réponse garde en mémoire avant que la lecture du réseau n'attende.
constexpr qint64 TAMPON_REPONSE = 256 * 1024;

QString textePlateforme(const std::string& texte)
{
    return QString::fromUtf8(texte.data(), static_cast<int>(texte.size()));
}

std::string cheminPlateforme(const QString& chemin)
{
    return chemin.toUtf8().toStdString();
}

} // namespace

UpdateDialog::UpdateDialog(QWidget* parent, UpdateManager* updateManager)
    : QDialog(parent), m_ui(new Ui::UpdateDialog), m_updateManager(updateManager)
{
    m_ui->setupUi(this);
    m_ui->buttonBox->button(QDialogButtonBox::Yes)->setText(QStringLiteral("Oui"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    m_ui->annuler->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // Both timers fire once: m_inactivite is rearmed when data arrives, while m_duree runs from
    // the request to the end and bounds the whole transfer.
    m_inactivite.setSingleShot(true);
    m_duree.setSingleShot(true);
    connect(&m_inactivite, &QTimer::timeout, this, [this]() {
        arreteSurLimite(QStringLiteral("aucun octet reçu depuis ") +
                        QString::number(m_inactivite.interval()) + QStringLiteral(" ms"));
    });
    connect(&m_duree, &QTimer::timeout, this, [this]() {
        arreteSurLimite(QStringLiteral("téléchargement plus long que ") +
                        QString::number(m_duree.interval()) + QStringLiteral(" ms"));
    });
    connect(m_ui->stackedWidget, &QStackedWidget::currentChanged, this, &UpdateDialog::ajusteHauteur);
}

void UpdateDialog::showEvent(QShowEvent* evenement)
{
    ajusteHauteur();
    QDialog::showEvent(evenement);
}

// The height only grows: if the layout needs 240 at the current width and the window has 200, it
// becomes 240, but a window of 300 stays at 300.
void UpdateDialog::ajusteHauteur()
{
    const int hauteur = layout()->totalHeightForWidth(width());
    if (hauteur > height())
        resize(width(), hauteur);
}

UpdateDialog::~UpdateDialog()
{
    if (m_reponse) {
        // Disconnected before abort(), which emits finished: httpFinished() must not run on a
        // dialog being destroyed.
        m_reponse->disconnect(this);
        m_reponse->abort();
        m_reponse->deleteLater();
        m_reponse = nullptr;
    }
    if (m_fichier) {
        m_fichier->close();
        telechargement::supprimeFichierEtRepertoire(m_fichier->fileName());
        delete m_fichier;
        m_fichier = nullptr;
    }
}

// False means a refusal, or a download already running, in which case nothing is asked.
bool UpdateDialog::confirme()
{
    qDebug() << ">UpdateDialog::confirme";
    if (m_reponse) {
        // Un téléchargement est en cours : sa fenêtre reste telle quelle.
        show();
        raise();
        activateWindow();
        qDebug() << "<UpdateDialog::confirme téléchargement en cours";
        return false;
    }
    m_ui->stackedWidget->setCurrentIndex(0);
    setWindowTitle(QStringLiteral("Confirmation"));
    const bool oui = exec() == QDialog::Accepted;
    qDebug().noquote() << QStringLiteral("<UpdateDialog::confirme ") +
                              (oui ? QStringLiteral("oui") : QStringLiteral("non"));
    return oui;
}

// Returns once the request is started; the rest happens in the slots connected below. A
// precondition that fails leaves before a request exists, so m_reponse stays null and a later call
// can try again.
void UpdateDialog::downloadLastVersion()
{
    qDebug() << ">UpdateDialog::downloadLastVersion";
    if (m_reponse) {
        qDebug() << "\t téléchargement déjà en cours";
        show();
        raise();
        qDebug() << "<UpdateDialog::downloadLastVersion";
        return;
    }
    m_ui->stackedWidget->setCurrentIndex(1);
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    setWindowTitle(m_updateManager ? m_updateManager->nomFichierInstalleur() : QString());
    show();

    if (!m_updateManager || m_updateManager->etat() != 0) {
        qDebug().noquote() << QStringLiteral("\t pas de téléchargement : test du réseau en échec (") +
                                  QString::number(m_updateManager ? m_updateManager->etat() : -1) +
                                  QLatin1Char(')');
        return;
    }
    if (m_updateManager->nomFichierInstalleur().isEmpty()) {
        qDebug().noquote() << QStringLiteral("\t pas de téléchargement : nom d'installeur inutilisable : ") +
                                  m_updateManager->nomInstalleur();
        return;
    }
    QString erreur;
    const QString repertoire = telechargement::creeRepertoirePrive(repertoireTemp().path(), erreur);
    if (repertoire.isEmpty()) {
        qDebug().noquote() << QStringLiteral("\t pas de téléchargement : ") + erreur;
        return;
    }
    m_updateManager->setRepertoireTelechargement(repertoire);
    const QString chemin = m_updateManager->cheminInstalleur();
    m_fichier = telechargement::ouvreFichierNeuf(chemin, erreur);
    if (!m_fichier) {
        QDir().rmdir(repertoire);
        qDebug().noquote() << QStringLiteral("\t pas de téléchargement : ") + chemin + QStringLiteral(" : ") +
                                  erreur;
        return;
    }

    // Traces of the previous attempt are cleared before the request: a leftover m_limiteAtteinte
    // would make httpReadyRead() drop every block and httpFinished() reject the package.
    m_annule = false;
    m_erreurEcriture = false;
    m_limiteAtteinte.clear();
    m_ecrits = 0;
    QNetworkRequest requete(m_updateManager->urlInstalleur());
    // Une redirection est suivie, jamais de https vers http.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    qDebug().noquote() << QStringLiteral("\t url=") + requete.url().toString() + QStringLiteral(" fichier=") +
                              chemin;
    m_reponse = m_updateManager->accesReseau()->get(requete);
    // Le paquet passe par un petit tampon : la lecture du réseau attend qu'il soit écrit sur le disque.
    m_reponse->setReadBufferSize(TAMPON_REPONSE);
    const Configuration::Limites limites = m_updateManager->limites();
    m_inactivite.start(limites.inactiviteTelechargementMs);
    m_duree.start(limites.dureeTelechargementMs);
    connect(m_reponse, &QNetworkReply::metaDataChanged, this, &UpdateDialog::verifieTailleAnnoncee);
    connect(m_reponse, &QNetworkReply::finished, this, &UpdateDialog::httpFinished);
    connect(m_reponse, &QNetworkReply::readyRead, this, &UpdateDialog::httpReadyRead);
    connect(m_reponse, &QNetworkReply::downloadProgress, this, &UpdateDialog::downloadInProgress);
    // The access manager can serve successive downloads, unlike the reply, so without
    // UniqueConnection sslErrors() would be called once more per attempt.
    connect(m_updateManager->accesReseau(), &QNetworkAccessManager::sslErrors, this, &UpdateDialog::sslErrors,
            Qt::UniqueConnection);
    qDebug() << "<UpdateDialog::downloadLastVersion";
}

void UpdateDialog::httpReadyRead()
{
    if (!m_fichier || !m_reponse)
        return;
    if (sender() && sender() != m_reponse)
        return;
    // Read before the tests so that the reply's bounded buffer is emptied even when the bytes are
    // then discarded.
    const QByteArray octets = m_reponse->readAll();
    if (m_erreurEcriture || !m_limiteAtteinte.isEmpty() || octets.isEmpty())
        return;
    m_inactivite.start();
    // The block is counted before it is written: with a limit of 1000 and 900 already counted, a
    // block of 200 gives 1100 and none of it reaches the file, while a total of exactly 1000
    // passes.
    m_ecrits += octets.size();
    const qint64 tailleMax = m_updateManager->limites().tailleInstalleur;
    if (m_ecrits > tailleMax) {
        arreteSurLimite(QStringLiteral("paquet de plus de ") + QString::number(tailleMax) +
                        QStringLiteral(" octets"));
        return;
    }
    if (m_fichier->write(octets) != octets.size()) {
        // Disque plein ou fichier inaccessible : le paquet serait incomplet.
        m_erreurEcriture = true;
        qDebug().noquote() << QStringLiteral("\t écriture impossible : ") + m_fichier->errorString();
        // abort() can run httpFinished() before it returns, which clears m_reponse and m_fichier;
        // neither is used after this point.
        m_reponse->abort();
    }
}

// Refuses an oversized package as soon as its headers arrive. A response that announces no length
// passes here and is bounded by the count in httpReadyRead().
void UpdateDialog::verifieTailleAnnoncee()
{
    if (!m_reponse || sender() != m_reponse)
        return;
    m_inactivite.start();
    const QVariant annoncee = m_reponse->header(QNetworkRequest::ContentLengthHeader);
    const qint64 tailleMax = m_updateManager->limites().tailleInstalleur;
    if (annoncee.isValid() && annoncee.toLongLong() > tailleMax)
        arreteSurLimite(QStringLiteral("paquet annoncé de ") + annoncee.toString() +
                        QStringLiteral(" octets, plus de ") + QString::number(tailleMax));
}

void UpdateDialog::arreteSurLimite(const QString& raison)
{
    if (!m_reponse || !m_limiteAtteinte.isEmpty())
        return;
    // Stored before abort(), because httpFinished() reads it to tell a limit from a network error;
    // the test above keeps the first reason.
    m_limiteAtteinte = raison;
    qDebug().noquote() << QStringLiteral("\t téléchargement arrêté : ") + raison;
    m_reponse->abort();
}

void UpdateDialog::downloadInProgress(qint64 valeur, qint64 total)
{
    if (m_annule)
        return;
    if (sender() && sender() != m_reponse)
        return;
    if (total <= 0) {
        // Taille inconnue : la barre montre seulement que le téléchargement avance.
        m_ui->progressBar->setRange(0, 0);
        return;
    }
    // QProgressBar takes int values, so both numbers are divided by 1024 until the total fits:
    // 3221225472 becomes 3145728 and a received 1610612736 becomes 1572864, still one half.
    while (total > INT_MAX) {
        total >>= 10;
        valeur >>= 10;
    }
    m_ui->progressBar->setRange(0, static_cast<int>(total));
    m_ui->progressBar->setValue(static_cast<int>(qBound<qint64>(0, valeur, total)));
}

void UpdateDialog::on_annuler_clicked(QAbstractButton* /*bouton*/)
{
    qDebug() << ">UpdateDialog::on_annuler_clicked";
    cancelDownload();
    hide();
}

void UpdateDialog::cancelDownload()
{
    // Set before abort() so that httpFinished(), reached through it, sees a cancellation rather
    // than a failure.
    m_annule = true;
    if (m_reponse)
        m_reponse->abort();
}

// Dismissing the dialog during a download cancels it as the button does; on the confirmation page
// there is no reply and only the refusal remains.
void UpdateDialog::reject()
{
    if (m_reponse)
        cancelDownload();
    QDialog::reject();
}

void UpdateDialog::sslErrors(QNetworkReply* reponse, const QList<QSslError>& erreurs)
{
    if (!reponse || reponse != m_reponse)
        return;
    qDebug() << ">>UpdateDialog::sslErrors<<";
    QStringList textes;
    for (const QSslError& e : erreurs)
        textes << e.errorString();
    qDebug().noquote() << textes.join(QStringLiteral(", "));
    // Connexion non fiable : abandon sans annulation, httpFinished le traite comme un échec.
    m_reponse->abort();
}

// Deletes the partial file and its directory; does nothing when the file was already released.
void UpdateDialog::abandonne()
{
    if (!m_fichier)
        return;
    m_fichier->close();
    telechargement::supprimeFichierEtRepertoire(m_fichier->fileName());
    delete m_fichier;
    m_fichier = nullptr;
}

// Common end point of a download, whether it succeeded or was aborted. sender() identifies the
// reply, and one that is no longer current is ignored.
void UpdateDialog::httpFinished()
{
    qDebug() << ">>UpdateDialog::httpFinished<<";
    auto* reponse = qobject_cast<QNetworkReply*>(sender());
    if (!reponse)
        reponse = m_reponse;
    if (!reponse || reponse != m_reponse)
        return;
    // Plus rien de cette réponse n'atteint la fenêtre.
    reponse->disconnect(this);
    // deleteLater() waits for the event loop, so the local pointer can still be queried below
    // although m_reponse is already null.
    reponse->deleteLater();
    m_reponse = nullptr;
    m_inactivite.stop();
    m_duree.stop();
    const QString chemin = m_fichier ? QDir::toNativeSeparators(m_fichier->fileName()) : QString();

    if (m_annule) {
        abandonne();
        qDebug().noquote() << QStringLiteral("\t téléchargement annulé de ") + chemin;
        hide();
        return;
    }
    // Writes are buffered, so a full disk may only show up at this flush; it counts as a write
    // error.
    if (m_fichier && !m_fichier->flush())
        m_erreurEcriture = true;
    if (m_fichier)
        m_fichier->close();
    const QVariant statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status is accepted, as with a scheme other than HTTP; otherwise 200 to 299 passes,
    // so 204 is kept and 404 is rejected.
    const bool statutHttpCorrect = !statut.isValid() || (statut.toInt() >= 200 && statut.toInt() < 300);
    if (!m_fichier || reponse->error() != QNetworkReply::NoError || !statutHttpCorrect || m_erreurEcriture ||
        !m_limiteAtteinte.isEmpty()) {
        abandonne();
        qDebug().noquote() << QStringLiteral("Erreur de télechargement de ") + chemin;
        if (!m_limiteAtteinte.isEmpty())
            qDebug().noquote() << QStringLiteral("\t limite atteinte : ") + m_limiteAtteinte;
        else if (reponse->error() != QNetworkReply::NoError)
            qDebug().noquote() << QStringLiteral("\t") + reponse->errorString();
        else if (!statutHttpCorrect)
            qDebug().noquote() << QStringLiteral("\t statut HTTP ") + statut.toString();
        hide();
        return;
    }
    // Released without deleting the file on disk, which is now left to lanceInstalleur() and is
    // out of reach of abandonne() and the destructor.
    delete m_fichier;
    m_fichier = nullptr;
    qDebug().noquote() << QStringLiteral("télechargement terminé de ") + chemin;
    hide();
    lanceInstalleur(chemin);
}

// The signature is checked before anything is launched. Either failure removes the package and its
// directory and leaves the application running; on success the package stays for msiexec to read.
void UpdateDialog::lanceInstalleur(const QString& cheminTelecharge)
{
    const QString chemin = QDir::toNativeSeparators(cheminTelecharge);
    // Les octets vérifiés sont ceux qui seront lancés : le paquet est dans un répertoire privé,
    // créé pour ce téléchargement.
    std::string detail;
    const QString autorites = m_updateManager ? m_updateManager->fichierAutorites() : QString();
    if (!plateforme::verifieSignature(cheminPlateforme(chemin), cheminPlateforme(autorites), detail)) {
        telechargement::supprimeFichierEtRepertoire(chemin);
        qDebug().noquote() << QStringLiteral("Erreur de télechargement de ") + chemin;
        qDebug().noquote() << QStringLiteral("\t signature refusée : ") + textePlateforme(detail);
        return;
    }
    qDebug().noquote() << QStringLiteral("lancement du msi msiexec /i \"") + chemin + QLatin1Char('"');
    const std::string programme = plateforme::programmeInstalleur();
    // Preset because an empty programme skips lanceDetache(), leaving no other reason to log.
    std::string erreur = "msiexec introuvable";
    if (programme.empty() || !plateforme::lanceDetache(programme, {"/i", cheminPlateforme(chemin)}, erreur)) {
        // Le programme continue ; le paquet, que personne ne lancera, est retiré.
        telechargement::supprimeFichierEtRepertoire(chemin);
        qDebug().noquote() << QStringLiteral("\t installeur non lancé : ") + textePlateforme(erreur);
        return;
    }
    qDebug() << "lancement du msi effectue";
    emit closeApplication();
}
