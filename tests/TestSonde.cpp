// veskor-sonde : le protocole en trames, un diagnostic identique avec et sans la sonde pour des
// bibliothèques qui se conduisent bien, et, pour chaque bibliothèque qui plante, se bloque, termine
// le processus ou avorte, un diagnostic qui va au bout avec ce constat-là et rien d'autre de changé.
#include "TestMainDialogOutils.h"

#include "composant.h"
#include "configuration.h"
#include "diagnosticbuilder.h"
#include "lecteur.h"
#include "maindialog.h"
#include "postedetravail.h"
#include "produit.h"
#include "rapporttechnique.h"
#include "sonde.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QtTest>

namespace {

// Attente maximale d'une vérification dans ces tests : une seconde, ou davantage sur une machine
// lente (VESKOR_ESSAI_LIMITE_SONDE, en secondes).
const int LIMITE_MS = 1000 * qMax(1, qEnvironmentVariableIntValue("VESKOR_ESSAI_LIMITE_SONDE"));

QString programmeSonde()
{
    const QString programme = PosteDeTravail::programmeConstruit(QStringLiteral("src/veskor-sonde"));
    return QFileInfo(programme).isFile() ? programme : QString();
}

// Les trois bibliothèques de la suite de services carte : l'installation par défaut (vérifiée dans
// son répertoire, chargée par son nom depuis le système, initialisée par NKA_InitLIB) et la 1.40.9
// (NKA_InitLIB2 avec son halvorn.ini).
QString installeMRQ(PosteDeTravail& poste)
{
    const QDir programmes(poste.programmes().filePath(QStringLiteral("ombrelis/mrq")));
    for (const QDir& d : {poste.systeme(), QDir(programmes.filePath(QStringLiteral("lib"))),
                          QDir(programmes.filePath(QStringLiteral("1.40.9/lib")))}) {
        for (const char* nom : {"nkaw32.dll", "nkbw32.dll", "nkcw32.dll"}) {
            const QString source = PosteDeTravail::simulateur(QLatin1String(nom));
            if (!QFile::exists(source))
                return source + QStringLiteral(" absent");
            poste.copie(source, d.filePath(QLatin1String(nom)));
        }
    }
    poste.ecrit(poste.ombrelisCommun().filePath(QStringLiteral("mrq/1.40.9/conf/halvorn.ini")),
                "[NKA]\r\nniveau=1\r\n");
    return QString();
}

// Les messages de Qt reçus pendant un diagnostic (la trace, relayée depuis la sonde ou non).
QMutex verrouTrace;
QStringList* traceEnCours = nullptr;
QtMessageHandler gestionnairePrecedent = nullptr;

void retientTrace(QtMsgType type, const QMessageLogContext& contexte, const QString& message)
{
    {
        QMutexLocker l(&verrouTrace);
        if (traceEnCours) {
            traceEnCours->append(message);
            return;
        }
    }
    gestionnairePrecedent(type, contexte, message);
}

// Ce qu'un diagnostic a trouvé, en textes comparables d'un poste à l'autre.
struct Constat {
    QStringList syntheses;
    QMap<QString, QString> produits; // nom -> "état|composant=état,..."
    QStringList trace;
    QString rapport;
    qint64 dureeMs = 0;
};

QString resume(const Produit* p)
{
    QStringList composants;
    for (const Composant* c : p->composants())
        composants << c->nom() + QLatin1Char('=') + QString::number(c->etat());
    return QString::number(p->etat()) + QLatin1Char('|') + composants.join(QLatin1Char(','));
}

// Mène le diagnostic du moteur en retenant sa trace ; rend sa durée, -1 s'il ne finit pas.
qint64 attendDiagnostic(DiagnosticBuilder& moteur, QStringList& trace)
{
    {
        QMutexLocker l(&verrouTrace);
        traceEnCours = &trace;
    }
    QElapsedTimer chrono;
    chrono.start();
    moteur.start();
    const bool fini = moteur.wait(120000);
    const qint64 duree = chrono.elapsed();
    {
        QMutexLocker l(&verrouTrace);
        traceEnCours = nullptr;
    }
    return fini ? duree : -1;
}

Constat diagnostique(const QString& programme)
{
    Constat c;
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.setProgrammeSonde(programme);
    moteur.setLimiteSonde(LIMITE_MS);
    QStringList trace;
    c.dureeMs = attendDiagnostic(moteur, trace);
    if (c.dureeMs < 0)
        return c;
    c.syntheses = moteur.syntheses();
    for (const Produit* p : moteur.produits())
        c.produits.insert(p->nom(), resume(p));
    for (const Produit* p : moteur.produitsMRQ())
        c.produits.insert(p->nom(), resume(p));
    c.trace = trace;
    c.rapport = moteur.rapport()->texteXml();
    return c;
}

const Composant* trouveComposant(const DiagnosticBuilder& moteur, const QString& produit, const QString& nom)
{
    QList<Produit*> tous = const_cast<DiagnosticBuilder&>(moteur).produits();
    tous << const_cast<DiagnosticBuilder&>(moteur).produitsMRQ();
    for (const Produit* p : qAsConst(tous)) {
        if (p->nom() != produit)
            continue;
        for (const Composant* c : p->composants()) {
            if (c->nom() == nom)
                return c;
        }
    }
    return nullptr;
}

// Les lignes de trace qui dépendent de l'heure ou de l'exécution, écartées des comparaisons.
QStringList traceComparable(const QStringList& trace)
{
    QStringList t;
    for (const QString& l : trace) {
        if (!l.startsWith(QLatin1String("veskor-sonde")))
            t << l;
    }
    return t;
}

// Le rapport sans sa date.
QString rapportComparable(QString rapport)
{
    static const QRegularExpression date(QStringLiteral("<dateDiagnostic>[^<]*</dateDiagnostic>"));
    return rapport.remove(date);
}

} // namespace

class TestSonde : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void trames_data();
    void trames();
    void memeDiagnosticAvecEtSansSonde();
    void bibliothequeDefaillante_data();
    void bibliothequeDefaillante();
    void limiteDeVeskorIni();
    void fenetrePrincipaleApresUnDefaut_data();
    void fenetrePrincipaleApresUnDefaut();

private:
    QString m_programme;
    Constat m_sansFaute;
};

void TestSonde::initTestCase()
{
    m_programme = programmeSonde();
    QVERIFY2(!m_programme.isEmpty(), "veskor-sonde n'est pas construit");
    const QString manque = outilsihm::simulateursManquants();
    QVERIFY2(manque.isEmpty(), qPrintable(manque));
    gestionnairePrecedent = qInstallMessageHandler(retientTrace);
}

void TestSonde::cleanupTestCase()
{
    qInstallMessageHandler(gestionnairePrecedent);
    qunsetenv("VESKOR_FAUTE");
}

void TestSonde::trames_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<int>("nombre");
    QTest::addColumn<int>("reste");
    QTest::addColumn<bool>("valide");
    QTest::addColumn<QByteArray>("premiere");
    const QByteArray une = sonde::trame('T', "ligne");
    const QByteArray vide = sonde::trame('R', QByteArray());
    QTest::newRow("une trame") << une << 1 << 0 << true << QByteArray("ligne");
    QTest::newRow("deux trames et le début d'une troisième")
        << une + vide + une.left(7) << 2 << 7 << true << QByteArray("ligne");
    QTest::newRow("en-tête incomplet") << une.left(3) << 0 << 3 << true << QByteArray();
    QTest::newRow("charge vide") << vide << 1 << 0 << true << QByteArray("");
    QTest::newRow("taille hors limite") << QByteArray("\x7f\xff\xff\xff"
                                                      "T",
                                                      5)
                                        << 0 << 5 << false << QByteArray();
}

void TestSonde::trames()
{
    QFETCH(QByteArray, octets);
    QFETCH(int, nombre);
    QFETCH(int, reste);
    QFETCH(bool, valide);
    QFETCH(QByteArray, premiere);
    QList<sonde::Trame> trames;
    QCOMPARE(sonde::extraitTrames(octets, trames), valide);
    QCOMPARE(trames.size(), nombre);
    QCOMPARE(octets.size(), reste);
    if (nombre > 0)
        QCOMPARE(trames.first().charge, premiere);
}

void TestSonde::memeDiagnosticAvecEtSansSonde()
{
    PosteDeTravail poste;
    poste.ecritVeskorIni();
    QCOMPARE(outilsihm::installePosteComplet(poste), QString());
    QCOMPARE(installeMRQ(poste), QString());

    // Un premier diagnostic crée l'identifiant du poste : les deux suivants le relisent.
    diagnostique(QString());
    const Constat ici = diagnostique(QString());
    const Constat sonde = diagnostique(m_programme);
    QVERIFY(!ici.produits.isEmpty());
    QCOMPARE(sonde.syntheses, ici.syntheses);
    QCOMPARE(sonde.produits, ici.produits);
    QCOMPARE(rapportComparable(sonde.rapport), rapportComparable(ici.rapport));
    QCOMPARE(traceComparable(sonde.trace), traceComparable(ici.trace));
    // Les bibliothèques ont bien été appelées dans la sonde, et celle-ci ne trace rien d'elle-même
    // quand tout va bien.
    const QStringList lignesSonde = sonde.trace.filter(QStringLiteral("veskor-sonde"));
    QVERIFY2(lignesSonde.isEmpty(), qPrintable(lignesSonde.join(QLatin1Char('\n'))));
    QVERIFY(ici.trace.contains(
        QStringLiteral("veskor-sonde absent : les bibliotheques sont verifiees dans le programme lui-meme")));
}

void TestSonde::bibliothequeDefaillante_data()
{
    QTest::addColumn<QString>("faute");
    QTest::addColumn<QString>("produit");
    QTest::addColumn<QString>("composant");
    QTest::addColumn<QString>("message");
    // Les logiciels que la faute atteint (une faute de NKA_LireConfig atteint les deux installations
    // de la suite) ; les autres doivent rester tels que sans faute.
    QTest::addColumn<QStringList>("atteints");

    struct Point {
        const char* fonction;
        const char* produit;
        const char* composant;
        const char* bibliotheque;
        QStringList atteints;
    };
    const Point points[] = {
        {"LireVersion", "Zerna", "client", "zerclw32.dll", {"Zerna"}},
        {"NKA_InitLIB2", "MRQ 1.40.9", "nka", "nkaw32.dll", {"MRQ 1.40.9"}},
        {"NKA_LireConfig", "MRQ", "nka", "nkaw32.dll", {"MRQ", "MRQ 1.40.9"}},
        // Le module PC/SC en défaut laisse la place à son module de repli, absent ici ; le module
        // KPC3, sans repli, garde le constat.
        {"C_Initialize", "Tessaro KPC", "Bibliothèque PKCS#11 KPC3", "kpc3_pkcs11_w32.dll", {"Tessaro KPC"}},
        {"C_GetInfo", "Tessaro KPC", "Bibliothèque PKCS#11 KPC3", "kpc3_pkcs11_w32.dll", {"Tessaro KPC"}},
        {"SCardEstablishContext", "", "", "winscard.dll", {}},
    };
    const int limite = LIMITE_MS / 1000;
    const QString secondes =
        QString::number(limite) + (limite > 1 ? QStringLiteral(" secondes") : QStringLiteral(" seconde"));
    const struct {
        const char* nom;
        QString texte;
    } fautes[] = {
        {"plantage", QStringLiteral(" s'est arrêtée brutalement pendant le test.")},
        {"blocage", QStringLiteral(" ne répond plus après ") + secondes + QLatin1Char('.')},
        {"sortie", QStringLiteral(" a mis fin au programme de test (code de sortie 3).")},
        {"abandon", QStringLiteral(" s'est arrêtée brutalement pendant le test.")},
    };
    for (const Point& p : points) {
        for (const auto& f : fautes) {
            QTest::addRow("%s %s", p.fonction, f.nom)
                << QLatin1String(p.fonction) + QLatin1Char(':') + QLatin1String(f.nom)
                << QString::fromUtf8(p.produit) << QString::fromUtf8(p.composant)
                << QStringLiteral("La bibliothèque ") + QLatin1String(p.bibliotheque) + f.texte << p.atteints;
        }
    }
}

void TestSonde::bibliothequeDefaillante()
{
    QFETCH(QString, faute);
    QFETCH(QString, produit);
    QFETCH(QString, composant);
    QFETCH(QString, message);
    QFETCH(QStringList, atteints);
    // Sous Wine (qemu), chaque ligne coûte de dix à quarante secondes : chaque faute y est vérifiée
    // sur le client Zerna, chaque autre point d'entrée par son plantage.
    if (PosteDeTravail::posteReel() && !faute.startsWith(QLatin1String("LireVersion:")) &&
        !faute.endsWith(QLatin1String(":plantage")))
        QSKIP("sous Wine, cette faute n'est vérifiée que sur LireVersion");

    PosteDeTravail poste;
    // La limite du poste, la plus longue permise : seule celle donnée au moteur peut arrêter à temps
    // une bibliothèque bloquée.
    poste.ecritVeskorIni(
        PosteDeTravail::veskorIniParDefaut(QStringLiteral("http://127.0.0.1:9/veskor"),
                                           QStringLiteral("[DIAGNOSTIC]\r\ndelaiBibliotheque=300")));
    QCOMPARE(outilsihm::installePosteComplet(poste), QString());
    QCOMPARE(installeMRQ(poste), QString());
    // Le même poste sans faute, diagnostiqué une fois pour toutes les lignes.
    if (m_sansFaute.produits.isEmpty())
        m_sansFaute = diagnostique(m_programme);
    const Constat& sansFaute = m_sansFaute;

    qputenv("VESKOR_FAUTE", faute.toUtf8());
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.setProgrammeSonde(m_programme);
    moteur.setLimiteSonde(LIMITE_MS);
    QStringList trace;
    const qint64 duree = attendDiagnostic(moteur, trace);
    qunsetenv("VESKOR_FAUTE");
    QVERIFY2(duree >= 0, "le diagnostic ne finit pas");
    QVERIFY(trace.contains(message));

    if (!produit.isEmpty()) {
        const Composant* c = trouveComposant(moteur, produit, composant);
        QVERIFY(c);
        QCOMPARE(c->etat(), Composant::DEFAILLANCE);
        QCOMPARE(c->commentaire(), message);
    } else {
        // Le gestionnaire de cartes à puce : les lecteurs PC/SC en anomalie, avec ce constat.
        QCOMPARE(Lecteur::codeAnomalie, 21);
        QCOMPARE(Lecteur::messageN2, message);
        for (const Lecteur* l : moteur.lecteurs())
            QVERIFY(!l->nom().startsWith(QLatin1String("Lecteur PC/SC")));
    }

    // Les logiciels atteints sont en anomalie ; les autres, comme sans faute.
    QList<Produit*> tous = moteur.produits();
    tous << moteur.produitsMRQ();
    for (const Produit* p : qAsConst(tous)) {
        if (atteints.contains(p->nom())) {
            QVERIFY2(p->etat() == Produit::ANOMALIE, qPrintable(p->nom()));
            // Les installations de la suite n'ont pas de ligne de synthèse.
            QVERIFY(moteur.produitsMRQ().contains(const_cast<Produit*>(p)) ||
                    moteur.syntheses().contains(p->messageSynthese()));
        } else {
            QVERIFY2(resume(p) == sansFaute.produits.value(p->nom()), qPrintable(p->nom()));
        }
    }
    // Le rapport est écrit, avec le constat d'un composant ; celui des lecteurs PC/SC n'y figure que
    // quand les lecteurs série manquent aussi, comme toute autre panne du gestionnaire de cartes.
    const QString rapport = moteur.rapport()->texteXml();
    QVERIFY(rapport.contains(QLatin1String("<produits>")));
    if (!produit.isEmpty())
        QVERIFY(rapport.contains(message.toHtmlEscaped()) || rapport.contains(message));
    // Une bibliothèque bloquée coûte la limite donnée au moteur, attendue en entier : le diagnostic
    // dure au moins autant, et finit bien avant la limite de veskor.ini (300 s pour chacune). La
    // durée ne se compare à rien d'autre : une machine chargée allonge tout.
    if (faute.endsWith(QLatin1String(":blocage"))) {
        const int attendues = trace.filter(QStringLiteral(" : silence, ")).size();
        QVERIFY(attendues >= 1);
        QVERIFY2(duree >= attendues * LIMITE_MS, qPrintable(QStringLiteral("%1 ms").arg(duree)));
    }
}

void TestSonde::limiteDeVeskorIni()
{
    // Sans limite donnée au moteur, c'est celle de veskor.ini qui vaut : une bibliothèque bloquée est
    // dite au bout de [DIAGNOSTIC] delaiBibliotheque secondes.
    const int secondes = LIMITE_MS / 1000;
    PosteDeTravail poste;
    poste.ecritVeskorIni(PosteDeTravail::veskorIniParDefaut(
        QStringLiteral("http://127.0.0.1:9/veskor"),
        QStringLiteral("[DIAGNOSTIC]\r\ndelaiBibliotheque=%1").arg(secondes)));
    QCOMPARE(outilsihm::installePosteComplet(poste), QString());
    qputenv("VESKOR_FAUTE", "LireVersion:blocage");
    const Configuration configuration;
    QCOMPARE(configuration.limites().bibliothequeMs, LIMITE_MS);
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.setProgrammeSonde(m_programme);
    moteur.start();
    const bool fini = moteur.wait(120000);
    qunsetenv("VESKOR_FAUTE");
    QVERIFY2(fini, "le diagnostic ne finit pas");
    const Composant* c = trouveComposant(moteur, QStringLiteral("Zerna"), QStringLiteral("client"));
    QVERIFY(c);
    QCOMPARE(c->etat(), Composant::DEFAILLANCE);
    QCOMPARE(c->commentaire(),
             QStringLiteral("La bibliothèque zerclw32.dll ne répond plus après %1 %2.")
                 .arg(secondes)
                 .arg(secondes > 1 ? QStringLiteral("secondes") : QStringLiteral("seconde")));
}

void TestSonde::fenetrePrincipaleApresUnDefaut_data()
{
    QTest::addColumn<QString>("faute");
    // La ligne de synthèse du logiciel atteint ; vide pour une installation de la suite, qui n'en a pas.
    QTest::addColumn<QString>("ligne");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("capture");
    const QString secondes = QString::number(LIMITE_MS / 1000) +
                             (LIMITE_MS >= 2000 ? QStringLiteral(" secondes.") : QStringLiteral(" seconde."));
    QTest::newRow("LireVersion plantage")
        << "LireVersion:plantage"
        << "- Le logiciel Zerna n'est pas correctement installé."
        << "La bibliothèque zerclw32.dll s'est arrêtée brutalement pendant le test."
        << "sonde-plantage";
    QTest::newRow("NKA_InitLIB2 blocage")
        << "NKA_InitLIB2:blocage" << QString()
        << "La bibliothèque nkaw32.dll ne répond plus après " + secondes << QString();
    QTest::newRow("NKA_LireConfig sortie")
        << "NKA_LireConfig:sortie" << QString()
        << "La bibliothèque nkaw32.dll a mis fin au programme de test (code de sortie 3)." << QString();
    QTest::newRow("C_Initialize abandon")
        << "C_Initialize:abandon"
        << "- Le logiciel Tessaro KPC n'est pas correctement installé."
        << "La bibliothèque kpc3_pkcs11_w32.dll s'est arrêtée brutalement pendant le test." << QString();
    QTest::newRow("C_GetInfo blocage")
        << "C_GetInfo:blocage"
        << "- Le logiciel Tessaro KPC n'est pas correctement installé."
        << "La bibliothèque kpc3_pkcs11_w32.dll ne répond plus après " + secondes << QString();
}

// La fenêtre principale après une bibliothèque défaillante : le diagnostic va au bout, la fenêtre
// montre la synthèse du moteur (avec le logiciel atteint), et le rapport enregistré porte le constat.
void TestSonde::fenetrePrincipaleApresUnDefaut()
{
    QFETCH(QString, faute);
    QFETCH(QString, ligne);
    QFETCH(QString, message);
    QFETCH(QString, capture);
    PosteDeTravail poste;
    poste.ecritVeskorIni();
    QCOMPARE(outilsihm::installePosteComplet(poste), QString());
    QCOMPARE(installeMRQ(poste), QString());
    poste.installeFeuilleDeStyle();
    qputenv("VESKOR_FAUTE", faute.toUtf8());
    const Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.setProgrammeSonde(m_programme);
    moteur.setLimiteSonde(LIMITE_MS);
    outilsihm::ReseauFactice reseau;
    MainDialog fenetre(&moteur, &reseau, &configuration);
    const bool fini = outilsihm::attendFinDiagnostic(&fenetre);
    qunsetenv("VESKOR_FAUTE");
    QVERIFY(fini);
    const QStringList textes = outilsihm::textesSynthese(&fenetre);
    for (const QString& s : moteur.syntheses())
        QVERIFY2(textes.contains(QStringLiteral("- ") + s), qPrintable(s));
    if (!ligne.isEmpty())
        QVERIFY2(textes.contains(ligne), qPrintable(textes.join(QLatin1Char('|'))));
    else
        QVERIFY(!textes.join(QLatin1Char('\n')).contains(QLatin1String("MRQ")));

    // Le rapport, tel que le bouton du rapport technique l'enregistre.
    QCOMPARE(moteur.sauvegardeRapportTechnique(), QString());
    QFile xml(poste.journauxVeskor().filePath(QStringLiteral("rapport.xml")));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromLatin1(xml.readAll()).contains(message));
    QVERIFY(QFile::exists(poste.journauxVeskor().filePath(QStringLiteral("rapport.html"))));
    if (!capture.isEmpty())
        outilsihm::capture(&fenetre, capture);
}

VESKOR_TEST_IHM_MAIN(TestSonde)
#include "TestSonde.moc"
