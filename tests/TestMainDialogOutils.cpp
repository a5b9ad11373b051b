/*
 * Provides the main window tests with a fake engine, a fake network, a small update server, a
 * fully equipped simulated workstation and functions that read the summary back. The engine
 * refills its lists from its own thread at each launch and announces twelve steps, the last of
 * which can be held. The network answers at once, on a later turn of the event loop, or when the
 * test asks for it. The server can also keep its replies until they are released, which lets a
 * test look at the window while it is waiting.
 */
#include "TestMainDialogOutils.h"

#include "captures.h"
#include "lecteur.h"
#include "maindialog.h"
#include "navigateur.h"
#include "portcom.h"
#include "postedetravail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace outilsihm {

namespace {

const char VERSION_ZERNA[] = "5.20.1.3";
// Written next to the copied client library, under the same base name with a .txt extension.
const char SCRIPT_CLIENT_ZERNA[] = "version G520\n"
                                   "entree 102 I102\n"
                                   "entree 0 L000\n"
                                   "entree 101 C101\n"
                                   "entree 100 S100\n"
                                   "entree 1 P001\n"
                                   "ressource LECT1 reponse=000305\n";
const char SCRIPT_INFORMATION_ZERNA[] = "ressource LECT1 LECT1 1 0 1 1 0 0\n"
                                        "ressource PCSC0 Lecteur 0 0 0 2 1 1\n";

// Bibliothèques et utilitaire de Tessaro KPC : "systeme/", "windows/" ou "programmes/".
const char* const FICHIERS_TESSARO[] = {"systeme/kpcw32.dll",          "systeme/kpc_pkcs11_pcsc_w32.dll",
                                        "systeme/kpc3_pkcs11_w32.dll", "systeme/kptabw32.dll",
                                        "windows/kposw32.dll",         "systeme/kpc_csp_pcsc_w32.dll",
                                        "systeme/kpc3_csp_w32.dll",    "programmes/ombrelis/KPC/TKM.exe"};

// The first part of the path chooses the directory and the rest is kept with its slashes.
// "systeme/kptabw32.dll" gives kptabw32.dll in systeme(), and "programmes/ombrelis/KPC/TKM.exe"
// gives ombrelis/KPC/TKM.exe in programmes(). Any other first part also leads to programmes().
QString cheminTessaro(const PosteDeTravail& poste, const QString& emplacement)
{
    const QString racine = emplacement.section(QLatin1Char('/'), 0, 0);
    const QString reste = emplacement.section(QLatin1Char('/'), 1);
    if (racine == QLatin1String("systeme"))
        return poste.systeme().absoluteFilePath(reste);
    if (racine == QLatin1String("windows"))
        return poste.windowsDir().absoluteFilePath(reste);
    return poste.programmes().absoluteFilePath(reste);
}

// Chaîne d'un fichier .reg : barres obliques inverses et guillemets échappés.
QString chaineReg(const QString& texte)
{
    QString r = texte;
    // Backslashes must be doubled before quotes are escaped. In the other order, the backslash
    // added in front of a quote would be doubled in turn and the quote would end the string.
    r.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    r.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

} // namespace

// Returns the missing simulators separated by commas, or an empty string when they are all there,
// so the result serves both as a test and as a message.
QString simulateursManquants()
{
    QStringList manquants;
    for (const char* nom : {"zerclw32.dll", "zerinw32.dll", "kpc_pkcs11_w32.dll"}) {
        if (!QFile::exists(PosteDeTravail::simulateur(QString::fromLatin1(nom))))
            manquants << QString::fromLatin1(nom);
    }
    const QString serveur = PosteDeTravail::simulateur(QStringLiteral("serveur-acces-local"));
    // The server is accepted with or without the .exe extension, which covers both platforms.
    if (!QFile::exists(serveur) && !QFile::exists(serveur + QStringLiteral(".exe")))
        manquants << QStringLiteral("serveur-acces-local");
    // Sous Windows, le client PC/SC de remplacement est le winscard.dll placé à côté des tests.
    const QString pcsc = PosteDeTravail::posteReel()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/winscard.dll")
                             : PosteDeTravail::simulateur(QStringLiteral("libpcsc-simule.so"));
    if (!QFile::exists(pcsc))
        manquants << QFileInfo(pcsc).fileName();
    return manquants.join(QStringLiteral(", "));
}

QByteArray reponseKorvel()
{
    // The reply has no Content-Length: its body ends when the connection closes, so whoever sends
    // it must then close the connection.
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
                             "<html><body>korvel V 2.0.3</body></html>");
}

// Returns an empty string on success, otherwise the names of the PE files that could not be made.
// It carries on after such a failure, so one call lists them all.
QString installePosteComplet(PosteDeTravail& poste)
{
    QStringList defauts;
    const QDir w = poste.windowsDir();

    // Gestionnaire d'accès aux lecteurs, avec un lecteur série sur COM1 et sa carte.
    const QString versionZerna = QString::fromLatin1(VERSION_ZERNA);
    poste.copie(PosteDeTravail::simulateur(QStringLiteral("zerclw32.dll")),
                w.filePath(QStringLiteral("zerclw32.dll")));
    poste.ecrit(w.filePath(QStringLiteral("zerclw32.txt")), SCRIPT_CLIENT_ZERNA);
    poste.copie(PosteDeTravail::simulateur(QStringLiteral("zerinw32.dll")),
                w.filePath(QStringLiteral("zerinw32.dll")));
    poste.ecrit(w.filePath(QStringLiteral("zerinw32.txt")), SCRIPT_INFORMATION_ZERNA);
    for (const char* nom : {"zernaw32.dll", "zersvw32.exe", "zerlkw32.dll", "zerpcw32.dll"}) {
        if (!PosteDeTravail::fabriquePE(w.filePath(QString::fromLatin1(nom)), versionZerna))
            defauts << QString::fromLatin1(nom);
    }
    poste.lanceProcessus(QStringLiteral("zersvw32.exe"));
    poste.ajoutePortSerie(QStringLiteral("ttyS0"));

    // Tessaro KPC : les modules PKCS#11 sont le module de remplacement, le reste des PE versionnés.
    for (const char* f : FICHIERS_TESSARO) {
        const QString emplacement = QString::fromLatin1(f);
        const QString c = cheminTessaro(poste, emplacement);
        // Some files go into subdirectories, which must exist before anything is written there.
        QDir().mkpath(QFileInfo(c).absolutePath());
        // Two of the eight files have pkcs11 in their name. They receive the replacement module
        // and a script named after the whole file, extension included; the other six are versioned
        // PE files.
        if (emplacement.contains(QLatin1String("pkcs11"))) {
            poste.copie(PosteDeTravail::simulateur(QStringLiteral("kpc_pkcs11_w32.dll")), c);
            poste.ecrit(c + QStringLiteral(".script"), "version=5.2\n");
        } else if (!PosteDeTravail::fabriquePE(c, QStringLiteral("4.1.0.2"))) {
            defauts << emplacement;
        }
    }

    // Korvel 2.0.3 : son exécutable dans le répertoire des programmes, lancé.
    poste.ecrit(poste.programmes().filePath(QStringLiteral("korvel/korvel.exe")), QByteArray(4096, 'k'));
    poste.lanceProcessus(QStringLiteral("korvel.exe"));

    // Un navigateur lisible, navigateur par défaut de l'utilisateur.
    const QString firefox =
        poste.programmes().absoluteFilePath(QStringLiteral("Mozilla Firefox/firefox.exe"));
    QDir().mkpath(QFileInfo(firefox).absolutePath());
    if (!PosteDeTravail::fabriquePE(firefox, QStringLiteral("115.0.2.0")))
        defauts << QStringLiteral("firefox.exe");
    // The user's value must match the name of the browser's key for the two to be linked. Passing
    // the three strings to a single arg() replaces them in one pass, so a percent sign in a path
    // is not taken for a placeholder.
    poste.ajouteRegistre(
        QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\FIREFOX.EXE]\r\n@=%1\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\StartMenuInternet\\FIREFOX.EXE\\DefaultIcon]\r\n"
            "@=%2\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Clients\\StartMenuInternet]\r\n@=%3\r\n\r\n")
            .arg(chaineReg(QStringLiteral("Mozilla Firefox")), chaineReg(firefox + QStringLiteral(",0")),
                 chaineReg(QStringLiteral("FIREFOX.EXE"))));

    if (defauts.isEmpty())
        return QString();
    return QStringLiteral("fichiers PE non fabriqués : ") + defauts.join(QStringLiteral(", "));
}

QStringList libellesSynthese(const MainDialog* fenetre)
{
    QStringList r;
    const QLayout* lignes = enfantDe<QLayout>(fenetre, QStringLiteral("_2"));
    // A missing layout gives an empty list. An item that is not a label leaves a marker in its
    // place, so the other lines keep their positions.
    for (int i = 0; lignes && i < lignes->count(); ++i) {
        if (const auto* l = qobject_cast<const QLabel*>(lignes->itemAt(i)->widget()))
            r << l->text();
        else
            r << QStringLiteral("<pas un libellé>");
    }
    return r;
}

// Passing through QTextDocument drops the tags and decodes the entities, which leaves the text as
// the user reads it.
QStringList textesSynthese(const MainDialog* fenetre)
{
    QStringList r;
    for (const QString& html : libellesSynthese(fenetre)) {
        QTextDocument document;
        document.setHtml(html);
        r << document.toPlainText();
    }
    return r;
}

// Returns the address of the first link in reading order, with its entities decoded, or an empty
// string if there is no link.
QString premierLien(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().charFormat().anchorHref();
        }
    }
    return QString();
}

bool attendFinDiagnostic(const MainDialog* fenetre, int attenteMs)
{
    return QTest::qWaitFor([fenetre] { return fenetre->isVisible() && !fenetre->diagnosticDialog(); },
                           attenteMs);
}

QString capture(QWidget* fenetre, const QString& nom)
{
    return enregistreCapture(fenetre, nom);
}

ProduitFactice::ProduitFactice(const QString& nom, const QString& description, int etat,
                               const QString& version, const QString& commentaire)
    : Produit(nom, description)
{
    // The state, version and comment are set directly, so a test decides them without anything
    // being detected on the machine.
    m_etat = etat;
    m_version = version;
    m_commentaire = commentaire;
}

ConstructeurFactice::ConstructeurFactice(Remplissage remplissage) : m_remplissage(std::move(remplissage)) {}

ConstructeurFactice::~ConstructeurFactice()
{
    // The order matters. Clearing the flag lets a run that has not reached the last step go
    // straight through, and the release wakes one already blocked there. wait() then keeps the
    // semaphore and the lists alive until the thread has finished.
    m_retient = false;
    m_derniere.release(1000);
    wait();
}

void ConstructeurFactice::vide()
{
    // The lists own their objects. qDeleteAll() frees them but leaves the pointers in the list, so
    // each one is cleared straight afterwards.
    qDeleteAll(produits());
    produits().clear();
    qDeleteAll(produitsMRQ());
    produitsMRQ().clear();
    qDeleteAll(navigateurs());
    navigateurs().clear();
    qDeleteAll(portsCOM());
    portsCOM().clear();
    qDeleteAll(lecteurs());
    lecteurs().clear();
    qDeleteAll(cartes());
    cartes().clear();
}

void ConstructeurFactice::run()
{
    // The counter is atomic because it is incremented in the engine's thread, while a test may
    // read it from its own.
    m_lancements.ref();
    vide();
    if (m_remplissage)
        m_remplissage(*this);
    // Twelve steps are announced: eleven are emitted in the loop and the twelfth at the very end,
    // after the possible hold.
    emit addSequence(12);
    for (int i = 0; i < 11; ++i)
        emit diagnosticInProgress();
    if (m_retient) {
        // The signal goes out before the thread blocks, so the test knows when to act. A release
        // that comes before acquire() is not lost, since the semaphore counts it.
        emit derniereEtapeRetenue();
        m_derniere.acquire();
    }
    emit diagnosticInProgress();
}

ReseauFactice::ReseauFactice(int code, Reponse reponse) : m_code(code), m_reponse(reponse) {}

void ReseauFactice::diagnosticReseau()
{
    ++m_tests;
    emit addSequence(1);
    // The immediate reply is emitted before this function returns, so the caller must cope with an
    // answer arriving during its own call. The held one sends nothing until repond() is called.
    switch (m_reponse) {
    case Reponse::Immediate:
        emit httpFinish(m_code);
        break;
    case Reponse::Differee:
        // With this object as context, the pending reply is dropped if the object is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { emit httpFinish(m_code); });
        break;
    case Reponse::Retenue:
        break;
    }
}

void ReseauFactice::repond()
{
    emit httpFinish(m_code);
}

ServeurMiseAJour::ServeurMiseAJour(const QByteArray& version) : m_version(version)
{
    connect(&m_serveur, &QTcpServer::newConnection, this, &ServeurMiseAJour::connexion);
    // Port 0 lets the system pick a free port, which url() then reads back, so several tests can
    // run side by side.
    m_serveur.listen(QHostAddress::LocalHost, 0);
}

QString ServeurMiseAJour::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/veskor").arg(m_serveur.serverPort());
}

void ServeurMiseAJour::connexion()
{
    while (QTcpSocket* s = m_serveur.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { lit(s); });
        // Data may have arrived before readyRead was connected, so a first read is made at once.
        lit(s);
    }
}

void ServeurMiseAJour::lit(QTcpSocket* socket)
{
    // A request may arrive in pieces, so they are joined in a property of the socket until the
    // blank line that ends the headers. The "vue" property then prevents the same connection from
    // being counted or answered twice.
    QByteArray requete = socket->property("requete").toByteArray() + socket->readAll();
    socket->setProperty("requete", requete);
    if (!requete.contains("\r\n\r\n") || socket->property("vue").toBool())
        return;
    socket->setProperty("vue", true);
    ++m_requetes;
    if (m_retenu)
        m_enAttente << socket;
    else
        repond(socket);
}

void ServeurMiseAJour::repond(QTcpSocket* socket)
{
    const QByteArray requete = socket->property("requete").toByteArray();
    const QByteArray ligne = requete.left(requete.indexOf("\r\n"));
    // A null version gives a 404 for any request, whereas an empty one that is not null gives a
    // 200 with a length of 0. The space after the file name requires the path to end there.
    if (!m_version.isNull() && ligne.contains("/version.txt ")) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(m_version.size()) + "\r\nConnection: close\r\n\r\n" + m_version);
    } else {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // disconnectFromHost() sends what is still waiting to be written before it closes the
    // connection.
    socket->disconnectFromHost();
}

void ServeurMiseAJour::libere()
{
    // The flag is cleared first, so requests that arrive from now on are answered directly. The
    // list is copied and emptied before the replies go out, and a socket deleted in the meantime
    // is skipped, its QPointer having become null.
    m_retenu = false;
    const QList<QPointer<QTcpSocket>> enAttente = m_enAttente;
    m_enAttente.clear();
    for (const QPointer<QTcpSocket>& s : enAttente) {
        if (s)
            repond(s);
    }
}

} // namespace outilsihm
