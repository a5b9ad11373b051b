// Le noyau du service d'accueil, sans réseau ni base : le fichier de configuration, la lecture d'un
// envoi (JSON, rapport XML, résumé), la décompression bornée, le débit par adresse.
#include "clientaccueil.h"
#include "configuration.h"
#include "debit.h"
#include "decompression.h"
#include "envoi.h"
#include "envoisessai.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// Exercises the parsers and limiters directly, feeding them text, bytes or clock values and
// checking what they return. QtTest runs each function whose name ends in _data first, then calls
// its partner once per row, so a case is added as a row rather than as a function. Both lit()
// methods answer with an empty string on success and a sentence on refusal, and the refusal rows
// look for a fragment of that sentence. The configuration tests share one temporary folder and
// rewrite the same file in it. The other tests work in memory.
class TestAccueilNoyau : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void configuration_data();
    void configuration();
    void configurationDefautsEtChemins();
    void envoiLu();
    void envoiRefuse_data();
    void envoiRefuse();
    void decompression_data();
    void decompression();
    void bombeArreteeALaLimite();
    void debit();

private:
    QString ecritIni(const QString& texte);
    // Qt deletes the folder with the test object, so the certificate, the key and accueil.ini live
    // for the whole run and are shared by the configuration tests.
    QTemporaryDir m_dir;
};

namespace {

const char INI_COMPLET[] = "[BASE]\n"
                           "connexion=host=/tmp user=veskor dbname=accueil\n"
                           "[HTTPS]\n"
                           "adresse=127.0.0.1\n"
                           "port=8443\n"
                           "certificat=serveur.pem\n"
                           "cle=serveur.key\n";

} // namespace

// QtTest calls this before the first test, and a failure here stops the others from running. The
// two files must exist because the configuration names them and a missing one is refused, which
// would make the "complet" row fail.
void TestAccueilNoyau::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* f : {"serveur.pem", "serveur.key"}) {
        QFile pem(m_dir.filePath(QLatin1String(f)));
        QVERIFY(pem.open(QIODevice::WriteOnly));
        // One header line is enough for these tests: they read the configuration but never load
        // the certificate or the key.
        pem.write("-----BEGIN-----\n");
    }
}

// Returns the path to pass to lit(). The QFile destructor closes and flushes the file on return,
// so the caller reads the full text.
QString TestAccueilNoyau::ecritIni(const QString& texte)
{
    // The name stays the same because one expected message quotes "accueil.ini". The file also has
    // to sit beside serveur.pem, since the configuration gives that name without a folder.
    const QString chemin = m_dir.filePath(QStringLiteral("accueil.ini"));
    QFile f(chemin);
    // Truncate matters because the file is reused: a shorter text would otherwise keep the tail of
    // the previous row.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(texte.toUtf8());
    return chemin;
}

void TestAccueilNoyau::configuration_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("erreur"); // un fragment de la phrase ; vide : le fichier est bon

    const QString complet = QLatin1String(INI_COMPLET);
    QTest::newRow("complet") << complet << QString();
    // Covers both comment signs, empty lines, and spaces around the key and the value. 65536 lies
    // above the minimum of 1024, so only the layout is being tested.
    QTest::newRow("commentaires et blancs") << QStringLiteral("; accueil\n\n# suite\n") + complet +
                                                   QStringLiteral("[LIMITES]\n  tailleMax = 65536  \n")
                                            << QString();
    // The dot does not match a line break by default, so the pattern removes this one line and
    // leaves [HTTPS] intact. The QString(complet) copy is needed because remove() edits in place
    // and complet is const.
    QTest::newRow("connexion manque")
        << QString(complet).remove(QRegularExpression(QStringLiteral("connexion=.*\n")))
        << QStringLiteral("[BASE] connexion manque");
    // An empty value must give the same message as a missing key.
    QTest::newRow("connexion vide") << QString(complet).replace(
                                           QRegularExpression(QStringLiteral("connexion=.*\n")),
                                           QStringLiteral("connexion=\n"))
                                    << QStringLiteral("[BASE] connexion manque");
    QTest::newRow("port manque") << QString(complet).remove(QStringLiteral("port=8443\n"))
                                 << QStringLiteral("[HTTPS] port manque");
    QTest::newRow("port pas un nombre")
        << QString(complet).replace(QStringLiteral("8443"), QStringLiteral("https"))
        << QStringLiteral("[HTTPS] port doit être un nombre entier de 0 à 65535");
    // 70000 is a valid number but exceeds 65535, so this row tests the range where the previous
    // one tests the format. The bounds are spelled out only in the previous row.
    QTest::newRow("port trop grand") << QString(complet).replace(QStringLiteral("8443"),
                                                                 QStringLiteral("70000"))
                                     << QStringLiteral("[HTTPS] port doit être");
    QTest::newRow("certificat absent")
        << QString(complet).replace(QStringLiteral("serveur.pem"), QStringLiteral("absent.pem"))
        << QStringLiteral("[HTTPS] certificat : le fichier");
    QTest::newRow("clé absente") << QString(complet).replace(QStringLiteral("serveur.key"),
                                                             QStringLiteral("absente.key"))
                                 << QStringLiteral("[HTTPS] cle : le fichier");
    QTest::newRow("clé inconnue") << complet + QStringLiteral("[LIMITES]\ntailleMaxi=10\n")
                                  << QStringLiteral(
                                         "Clé inconnue [LIMITES] tailleMaxi (accueil.ini, ligne 9)");
    QTest::newRow("section inconnue")
        << complet + QStringLiteral("[SAV]\nport=1\n") << QStringLiteral("Clé inconnue [SAV] port");
    // Opening [HTTPS] a second time does not hide the repetition: the first port, 8443, is neither
    // replaced nor kept silently.
    QTest::newRow("clé en double") << complet + QStringLiteral("[HTTPS]\nport=9\n")
                                   << QStringLiteral("La clé [HTTPS] port est donnée deux fois");
    // The line is placed before [BASE], the only spot where a key belongs to no section.
    QTest::newRow("hors section") << QStringLiteral("port=1\n") + complet
                                  << QStringLiteral("hors de toute section");
    QTest::newRow("ligne sans égal") << complet + QStringLiteral("[LIMITES]\ndebitParMinute\n")
                                     << QStringLiteral("Ligne sans");
    // 10 is below the minimum of 1024. The fragment stops before the upper bound, so this row does
    // not depend on that value.
    QTest::newRow("taille trop petite")
        << complet + QStringLiteral("[LIMITES]\ntailleMax=10\n")
        << QStringLiteral("[LIMITES] tailleMax doit être un nombre entier de 1024 à");
    QTest::newRow("débit nul") << complet + QStringLiteral("[LIMITES]\ndebitParMinute=0\n")
                               << QStringLiteral("[LIMITES] debitParMinute doit être");
    QTest::newRow("clé d'envoi courte") << complet + QStringLiteral("[ENVOI]\ncle=courte\n")
                                        << QStringLiteral("[ENVOI] cle doit avoir au moins 16 caractères");
    // The value has 22 characters, above the minimum of 16, so the refusal can come only from its
    // contents, here the spaces.
    QTest::newRow("clé d'envoi avec espace")
        << complet + QStringLiteral("[ENVOI]\ncle=une cle de deploiement\n")
        << QStringLiteral("[ENVOI] cle ne doit contenir que");
    // -1 is just below the accepted range: configurationDefautsEtChemins() shows that 0 is valid.
    QTest::newRow("mois négatif") << complet + QStringLiteral("[CONSERVATION]\nmois=-1\n")
                                  << QStringLiteral("[CONSERVATION] mois doit être");
}

void TestAccueilNoyau::configuration()
{
    QFETCH(QString, texte);
    QFETCH(QString, erreur);
    ConfigurationAccueil c;
    const QString e = c.lit(ecritIni(texte));
    // The empty case needs its own branch: contains() with an empty fragment is true for any text,
    // so a good file wrongly refused would pass.
    if (erreur.isEmpty())
        QCOMPARE(e, QString());
    else
        QVERIFY2(e.contains(erreur), qPrintable(e));
}

void TestAccueilNoyau::configurationDefautsEtChemins()
{
    ConfigurationAccueil c;
    QCOMPARE(c.lit(ecritIni(QLatin1String(INI_COMPLET))), QString());
    // The value itself contains equals signs, so the line must be split at the first one only.
    QCOMPARE(c.connexion, QStringLiteral("host=/tmp user=veskor dbname=accueil"));
    QCOMPARE(c.port, 8443);
    // The file says just "serveur.pem"; the path is resolved against the folder of accueil.ini,
    // not the current directory of the process.
    QCOMPARE(c.certificat, m_dir.filePath(QStringLiteral("serveur.pem")));
    // The base has no [LIMITES], [ENVOI] or [CONSERVATION] section, so this value and the three
    // below are the defaults. 8 * 1024 * 1024 is 8388608 bytes, and the cast gives QCOMPARE two
    // operands of the same type.
    QCOMPARE(c.tailleMax, qint64(8 * 1024 * 1024));
    QCOMPARE(c.debitParMinute, ConfigurationAccueil::DEBIT_DEFAUT);
    QCOMPARE(c.cleEnvoi, QString());
    QCOMPARE(c.moisConservation, ConfigurationAccueil::MOIS_DEFAUT);

    ConfigurationAccueil d;
    // The send key has 18 characters and mixes digits, letters of both cases and a hyphen, all
    // accepted. [ENVOI] cle does not clash with [HTTPS] cle, because duplicates are judged per
    // section.
    QCOMPARE(d.lit(ecritIni(QLatin1String(INI_COMPLET) + QStringLiteral("[ENVOI]\ncle=0123456789abcdef-X\n"
                                                                        "[CONSERVATION]\nmois=0\n"))),
             QString());
    QCOMPARE(d.cleEnvoi, QStringLiteral("0123456789abcdef-X"));
    QCOMPARE(d.moisConservation, 0);

    ConfigurationAccueil absent;
    QVERIFY(
        absent.lit(m_dir.filePath(QStringLiteral("absent.ini"))).contains(QStringLiteral("ne s'ouvre pas")));
}

// Builds a report, turns it into a request body with the envoisessai helpers and reads it back, so
// each field is compared with its source.
void TestAccueilNoyau::envoiLu()
{
    envoisessai::Rapport r;
    // The spaces around the ticket are there to be removed: "INC-4711" is expected below. The line
    // break inside the comment must survive.
    r.ticket = QStringLiteral("  INC-4711 ");
    r.commentaire = QStringLiteral("Le lecteur ne répond plus\ndepuis ce matin.");
    r.anomalies = QStringList{QStringLiteral("Le logiciel Zerna n'est pas correctement installé."),
                              QStringLiteral("Aucun lecteur n'a été détecté.")};
    // Korvel has no version: the product must still be kept, with an empty version.
    r.produits = {{QStringLiteral("Zerna"), QStringLiteral("5.20"), 1},
                  {QStringLiteral("Korvel"), QString(), 2}};
    const QJsonObject o = envoisessai::objet(r);
    Envoi e;
    QCOMPARE(e.lit(envoisessai::corps(o)), QString());
    QCOMPARE(e.id, o.value(QStringLiteral("id")).toString());
    QCOMPARE(e.poste, r.poste);
    QCOMPARE(e.ticket, QStringLiteral("INC-4711"));
    QCOMPARE(e.commentaire, r.commentaire);
    QCOMPARE(e.couleur, QStringLiteral("rouge"));
    QCOMPARE(e.anomalies, r.anomalies);
    QCOMPARE(e.produits.size(), 2);
    QCOMPARE(e.produits.at(1).nom, QStringLiteral("Korvel"));
    QCOMPARE(e.produits.at(1).version, QString());
    QCOMPARE(e.identifiantRapport, r.poste);
    QVERIFY(!e.dateRapport.isEmpty());
    QVERIFY(!e.dateDiagnostic.isEmpty());
    // The report is kept character for character as it arrived, not written again from the parsed
    // fields.
    QCOMPARE(e.xml, o.value(QStringLiteral("rapport")).toString());

    // Un rapport vert n'a pas d'anomalie : la phrase d'un poste sans anomalie n'en est pas une.
    Envoi vert;
    QCOMPARE(vert.lit(envoisessai::corps(envoisessai::Rapport())), QString());
    QCOMPARE(vert.couleur, QStringLiteral("verte"));
    QVERIFY(vert.anomalies.isEmpty());

    // Un identifiant en majuscules est gardé en minuscules : le même envoi renvoyé reste le même.
    QJsonObject majuscules = o;
    majuscules.insert(QStringLiteral("id"), o.value(QStringLiteral("id")).toString().toUpper());
    Envoi m;
    QCOMPARE(m.lit(envoisessai::corps(majuscules)), QString());
    QCOMPARE(m.id, e.id);
}

void TestAccueilNoyau::envoiRefuse_data()
{
    QTest::addColumn<QByteArray>("corps");
    QTest::addColumn<QString>("erreur");

    const QJsonObject bon = envoisessai::objet(envoisessai::Rapport());
    const QString xml = bon.value(QStringLiteral("rapport")).toString();
    // Builds a body that differs from the valid one by a single key, so the refusal can be traced
    // to that key. Undefined stands for removal, and working on a copy leaves bon unchanged for
    // the next row.
    auto avec = [&bon](const char* cle, const QJsonValue& valeur) {
        QJsonObject o = bon;
        if (valeur.isUndefined())
            o.remove(QLatin1String(cle));
        else
            o.insert(QLatin1String(cle), valeur);
        return envoisessai::corps(o);
    };
    // toObject() returns a copy, so the altered summary has to be put back into the body, which
    // avec() does.
    auto resumeAvec = [&bon, &avec](const char* cle, const QJsonValue& valeur) {
        QJsonObject r = bon.value(QStringLiteral("resume")).toObject();
        r.insert(QLatin1String(cle), valeur);
        return avec("resume", r);
    };
    const QByteArray entier = envoisessai::corps(bon);

    QTest::newRow("pas du JSON") << QByteArray("rapport=<diagnostic/>")
                                 << QStringLiteral("n'est pas du JSON valide");
    // Half of a valid body, as a cut transfer would leave it.
    QTest::newRow("JSON tronqué") << entier.left(entier.size() / 2)
                                  << QStringLiteral("n'est pas du JSON valide");
    // Valid JSON, so the syntax check passes and only the type of the root is at fault.
    QTest::newRow("tableau") << QByteArray("[1, 2]") << QStringLiteral("doit être un objet JSON");
    QTest::newRow("id absent") << avec("id", QJsonValue::Undefined)
                               << QStringLiteral("(id) doit être un UUID");
    QTest::newRow("id pas un UUID") << avec("id", QStringLiteral("123"))
                                    << QStringLiteral("(id) doit être un UUID");
    // What is between the braces is a well-formed UUID; the braces alone cause the refusal. One
    // identifier thus has one written form, apart from case, which envoiLu() covers.
    QTest::newRow("id entre accolades")
        << avec("id", QStringLiteral("{8d3c2f9e-1b4a-4c5d-9e6f-0a1b2c3d4e5f}"))
        << QStringLiteral("(id) doit être un UUID");
    QTest::newRow("poste vide") << avec("poste", QStringLiteral(" ")) << QStringLiteral("(poste) doit être");
    QTest::newRow("poste sur deux lignes")
        << avec("poste", QStringLiteral("a\nb")) << QStringLiteral("(poste) doit être");
    // The name is acceptable by itself. It is refused because it must equal the identifier found
    // inside the XML report, so this check needs the report to be parsed.
    QTest::newRow("poste d'un autre rapport")
        << avec("poste", QStringLiteral("autre-poste")) << QStringLiteral("n'est pas celui du rapport");
    QTest::newRow("ticket trop long")
        << avec("ticket", QString(101, QLatin1Char('7'))) << QStringLiteral("Le ticket doit être");
    // A JSON number is not converted to text, even though "4711" would make a plausible ticket.
    QTest::newRow("ticket nombre") << avec("ticket", 4711) << QStringLiteral("Le ticket doit être");
    QTest::newRow("commentaire trop long") << avec("commentaire", QString(10001, QLatin1Char('x')))
                                           << QStringLiteral("Le commentaire doit être");
    QTest::newRow("version absente") << avec("version", QJsonValue::Undefined)
                                     << QStringLiteral("(version) manque");
    QTest::newRow("rapport absent") << avec("rapport", QJsonValue::Undefined)
                                    << QStringLiteral("(rapport) doit être");
    // Dropping 20 characters cuts into the closing tag of the root, which is 13 characters long by
    // itself, so the document never ends.
    QTest::newRow("rapport mal formé") << avec("rapport", xml.left(xml.size() - 20))
                                       << QStringLiteral("n'est pas un document XML bien formé");
    QTest::newRow("rapport vide") << avec("rapport", QString()) << QStringLiteral("Le rapport n'");
    // The result is still well-formed XML and the entity is never used: declaring a DTD is enough
    // to be refused.
    QTest::newRow("rapport avec DTD")
        << avec("rapport", QString(xml).replace(
                               QStringLiteral("<diagnostic"),
                               QStringLiteral("<!DOCTYPE diagnostic [<!ENTITY a \"aaaa\">]>\n<diagnostic")))
        << QStringLiteral("il déclare une DTD");
    QTest::newRow("autre racine") << avec("rapport", QStringLiteral("<rapport><syntheses/></rapport>"))
                                  << QStringLiteral("sa racine est rapport au lieu de diagnostic");
    // The container spans several lines, so the dot must also match line breaks here; without that
    // option nothing would be removed and the report would stay valid.
    QTest::newRow("conteneur manquant")
        << avec("rapport",
                QString(xml).remove(QRegularExpression(QStringLiteral("<cartes>.*</cartes>\\s*"),
                                                       QRegularExpression::DotMatchesEverythingOption)))
        << QStringLiteral("l'élément cartes manque");
    // The title's text moves into an x element, which then stands where syntheses is expected. The
    // syntheses element is still in the document, further on, yet it is reported missing: the
    // reader checks order, not mere presence.
    QTest::newRow("conteneurs dans le désordre")
        << avec("rapport", QString(xml)
                               .replace(QStringLiteral("<titre>"), QStringLiteral("<titre/><x>"))
                               .replace(QStringLiteral("</titre>"), QStringLiteral("</x>"))
                               .replace(QStringLiteral("<syntheses>"), QStringLiteral("<titre/><syntheses>")))
        << QStringLiteral("l'élément syntheses manque");
    QTest::newRow("synthèse qui contient un élément")
        << avec("rapport",
                QString(xml).replace(QStringLiteral("<synthese>"), QStringLiteral("<synthese><b/>")))
        << QStringLiteral("l'élément synthese contient un élément");
    // Excluding the opening angle bracket keeps each match inside one element, so the sentences go
    // but their container stays.
    QTest::newRow("synthèse sans phrase")
        << avec("rapport",
                QString(xml).remove(QRegularExpression(QStringLiteral("<synthese>[^<]*</synthese>"))))
        << QStringLiteral("sa synthèse n'a aucune phrase");
    QTest::newRow("état de produit pas un nombre")
        << avec("rapport",
                QString(xml).replace(QStringLiteral("<etat>0</etat>"), QStringLiteral("<etat>bon</etat>")))
        << QStringLiteral("l'état d'un produit n'est pas un nombre");
    // The first root is complete and correct; the error appears only if reading continues to the
    // end of the text after it.
    QTest::newRow("texte après la racine") << avec("rapport", xml + QStringLiteral("<encore/>"))
                                           << QStringLiteral("n'est pas un document XML bien formé");
    QTest::newRow("résumé absent") << avec("resume", QJsonValue::Undefined)
                                   << QStringLiteral("(resume) doit être l'objet");
    // The string holds text that looks like an object, but it is not parsed a second time: the
    // type in the body decides.
    QTest::newRow("résumé texte") << avec("resume", QStringLiteral("{}"))
                                  << QStringLiteral("(resume) doit être l'objet");
    QTest::newRow("résumé sans couleur") << resumeAvec("couleur", QStringLiteral("orange"))
                                         << QStringLiteral("sa couleur n'est ni verte ni rouge");
    QTest::newRow("résumé à la synthèse fausse")
        << resumeAvec("synthese", QJsonArray{1, 2}) << QStringLiteral("sa synthèse contient autre chose");
    QTest::newRow("résumé mal daté") << resumeAvec("date", QStringLiteral("16/12/2026"))
                                     << QStringLiteral("sa date n'est pas une date ISO 8601");
}

void TestAccueilNoyau::envoiRefuse()
{
    QFETCH(QByteArray, corps);
    QFETCH(QString, erreur);
    Envoi e;
    const QString r = e.lit(corps);
    // An accepted body gives an empty string, which contains none of the expected fragments, so a
    // missing refusal fails here too.
    QVERIFY2(r.contains(erreur), qPrintable(r));
}

// The same content is cut into pieces of different sizes, since network data can be split
// anywhere. Format is not a column because the decompressor is not told it: gzip and zlib must be
// recognised from the bytes.
void TestAccueilNoyau::decompression_data()
{
    QTest::addColumn<QByteArray>("entree");
    QTest::addColumn<int>("morceau");
    QTest::addColumn<int>("etat");
    QTest::addColumn<QByteArray>("attendu");

    // 52 bytes in UTF-8 repeated 2000 times make 104000 bytes, well below the 1 MiB limit set in
    // decompression(), so no row here ends by size.
    const QByteArray texte =
        QByteArray("Le logiciel Zerna n'est pas correctement installé.\n").repeated(2000);
    const QByteArray gz = enGzip(texte);
    QByteArray zlibBrut = qCompress(texte);
    zlibBrut.remove(0, 4); // qCompress préfixe la taille au flux zlib
    // States travel as int so that the column needs no metatype declaration for the enum.
    const int fini = static_cast<int>(Decompression::Etat::Fini);
    const int illisible = static_cast<int>(Decompression::Etat::Illisible);
    QTest::newRow("gzip d'un coup") << gz << gz.size() << fini << texte;
    QTest::newRow("gzip octet par octet") << gz << 1 << fini << texte;
    QTest::newRow("zlib (deflate)") << zlibBrut << 100 << fini << texte;
    // A gzip stream may chain several members; the second must be decoded after the first, not
    // dropped as surplus bytes.
    QTest::newRow("deux membres gzip") << enGzip("abc") + enGzip("def") << 7 << fini << QByteArray("abcdef");
    // The last 8 bytes of a gzip member hold its checksum and length. The compressed data is
    // therefore whole and the text could come out entirely, but without that trailer the stream
    // must not count as finished.
    QTest::newRow("gzip tronqué") << gz.left(gz.size() - 8) << 512 << illisible << QByteArray();
    QTest::newRow("pas compressé") << texte.left(300) << 300 << illisible << QByteArray();
    // The loop in decompression() does not run for this row, so termine() alone must report that
    // nothing readable arrived.
    QTest::newRow("vide") << QByteArray() << 1 << illisible << QByteArray();
}

void TestAccueilNoyau::decompression()
{
    QFETCH(QByteArray, entree);
    QFETCH(int, morceau);
    QFETCH(int, etat);
    QFETCH(QByteArray, attendu);
    Decompression d(1024 * 1024);
    std::string sortie;
    // The last piece may be shorter, hence qMin. The state returned by ajoute() is ignored on
    // purpose of the final check: an error met midway must still be reported by termine().
    for (int i = 0; i < entree.size(); i += morceau)
        d.ajoute(entree.constData() + i, static_cast<std::size_t>(qMin(morceau, entree.size() - i)), sortie);
    QCOMPARE(static_cast<int>(d.termine()), etat);
    // After a failure, sortie may hold a decoded beginning, so the text is compared only when the
    // stream is complete.
    if (etat == static_cast<int>(Decompression::Etat::Fini))
        QCOMPARE(QByteArray::fromStdString(sortie), attendu);
}

void TestAccueilNoyau::bombeArreteeALaLimite()
{
    // 256 Mo de zéros tiennent en 256 Ko compressés : la décompression s'arrête à la limite (1 Mo)
    // sans jamais produire plus.
    const QByteArray zeros(16 * 1024 * 1024, '\0');
    // Compressing 16 MiB once and repeating the result 16 times gives a valid chain of members
    // without ever allocating the 256 MiB.
    const QByteArray bombe = enGzip(zeros).repeated(16);
    Decompression d(1024 * 1024);
    std::string sortie;
    Decompression::Etat e = Decompression::Etat::EnCours;
    // Zeros shrink about a thousandfold, so one 4096-byte piece can expand to roughly 4 MiB. The
    // limit must hold inside a single ajoute() call; checking between calls would be too late.
    for (int i = 0; i < bombe.size() && e == Decompression::Etat::EnCours; i += 4096)
        e = d.ajoute(bombe.constData() + i, static_cast<std::size_t>(qMin(4096, bombe.size() - i)), sortie);
    QCOMPARE(e, Decompression::Etat::TropGrand);
    QVERIFY(sortie.size() <= 1024 * 1024);
    // The verdict is final: ending the stream does not turn an overflow into another state.
    QCOMPARE(d.termine(), Decompression::Etat::TropGrand);
}

// The calls share one Debit object, so their order matters: each result depends on the tokens left
// by the previous ones. Time is passed as an argument, which lets the test cover ten hours without
// waiting.
void TestAccueilNoyau::debit()
{
    Debit debit(3);
    const Debit::Horloge::time_point t0 = Debit::Horloge::now();
    // A new address starts with a full bucket: three calls at the same instant all pass and empty
    // it.
    for (int i = 0; i < 3; ++i)
        QVERIFY(debit.prend("192.0.2.1", nullptr, t0));
    // Receives the wait in seconds on refusal. 3 per minute means 60 / 3 = 20 s per token, and the
    // bucket has just been emptied.
    int secondes = 0;
    QVERIFY(!debit.prend("192.0.2.1", &secondes, t0));
    QCOMPARE(secondes, 20);                         // un jeton toutes les 20 s
    QVERIFY(debit.prend("192.0.2.2", nullptr, t0)); // chaque adresse a son seau
    // At 19 s the bucket holds only 19/20 of a token, and a fraction does not pay for a request.
    // At 40 s two tokens have come back, so the next call passes.
    QVERIFY(!debit.prend("192.0.2.1", nullptr, t0 + std::chrono::seconds(19)));
    QVERIFY(debit.prend("192.0.2.1", nullptr, t0 + std::chrono::seconds(40)));
    // Un seau ne dépasse jamais sa taille, même après une longue absence.
    const auto plusTard = t0 + std::chrono::hours(10);
    // Ten hours are 36000 s, or 1800 tokens at one per 20 s. The cap keeps 3, so three calls pass
    // and the fourth is refused.
    for (int i = 0; i < 3; ++i)
        QVERIFY(debit.prend("192.0.2.1", nullptr, plusTard));
    QVERIFY(!debit.prend("192.0.2.1", nullptr, plusTard));
}

// Supplies a main() without a graphical application, so the test runs on a machine with no
// display. The .moc include that follows is required because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestAccueilNoyau)
#include "TestAccueilNoyau.moc"
