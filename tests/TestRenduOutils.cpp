/*
 * Builds one fixed, repeatable report for the rendering tests and supplies the helpers that read
 * the result back. remplitRapport first puts real files and a process on the test machine, then
 * describes products, browsers, ports, readers and system in objects it hands to the report one
 * after another. The reading half goes from file to bytes or Latin-1 text, and from a parsed page
 * to lists of elements; the class and identifier searches both rest on the recursive walk in
 * elements.
 */
#include "TestRenduOutils.h"

#include "composant.h"
#include "fichier.h"
#include "infosysteme.h"
#include "installation.h"
#include "lecteur.h"
#include "navigateur.h"
#include "portcom.h"
#include "postedetravail.h"
#include "processus.h"
#include "produit.h"
#include "rapporttechnique.h"
#include "ressource.h"

#include <QFile>
#include <QTextCodec>

namespace outilsrendu {

namespace {

// Un produit dont le test fixe l'état, la version et le commentaire.
class ProduitEssai : public Produit {
public:
    ProduitEssai(const QString& nom, int etat, const QString& version, const QString& commentaire)
        : Produit(nom, QString())
    {
        // Set in the body because these members are inherited, and a constructor's initialiser
        // list cannot name members of a base class.
        m_etat = etat;
        m_version = version;
        m_commentaire = commentaire;
    }
};

// Stands in for the real system query: retreive fills the inherited fields with constants, so the
// rendered text is the same on every machine. The fields get these values only once retreive has
// been called.
class InfoEssai : public InfoSysteme {
public:
    int retreive() override
    {
        m_processeur = QStringLiteral("Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz");
        m_nom = QStringLiteral("Microsoft Windows");
        m_version = QStringLiteral("Windows 10 Professionnel");
        m_csd = QString();
        m_type = QStringLiteral("Système d'exploitation 64 bits");
        m_guid = QStringLiteral("7c4e9a10-3b2f-4d61-9e8a-5f0c2b7d1a93");
        m_windowsInstalleur = QStringLiteral("5.0.19041.1");
        return 0;
    }
};

// Allocates a component and returns it as a raw pointer without keeping it; each caller passes it
// straight to ajouteComposant. An absent file is described by state 6 with empty version and size.
Composant* composant(const QString& nom, const QString& fichier, const QDir& repertoire, int etat,
                     const QString& version, const QString& taille, const QString& commentaire)
{
    auto* c = new Composant(nom, fichier, repertoire);
    c->setEtat(etat);
    c->setVersion(version);
    c->setTaille(taille);
    c->setCommentaire(commentaire);
    return c;
}

// Each turn of the loop adds exactly one line, so the count includes blank lines; zero or a
// negative count gives an empty log. With 300 lines: 6 blank, 42 ERREUR and 252 INFO.
QByteArray journal(int lignes)
{
    QString texte;
    for (int i = 1; i <= lignes; ++i) {
        if (i % 50 == 0) {
            texte += QLatin1Char('\n');
            continue;
        }
        texte += QStringLiteral("2024-03-05 10:%1:%2 [%3] ")
                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                     .arg(i % 7 == 0 ? QStringLiteral("ERREUR") : QStringLiteral("INFO"));
        // Error lines carry angle brackets, an ampersand and double quotes, which a renderer must
        // escape; the other lines begin their message with a run of spaces.
        if (i % 7 == 0)
            texte +=
                QStringLiteral("Délai dépassé à l'ouverture du lecteur n°%1 <PC/SC> & \"retour\"=0x8010000a")
                    .arg(i);
        else
            texte += QStringLiteral("    Requête %1 traitée en %2 ms (état : réussie)").arg(i).arg(i % 90);
        texte += QLatin1Char('\n');
    }
    return texte.toUtf8();
}

} // namespace

QString aucuneAnomalie()
{
    return QStringLiteral("veskor n'a détecté aucune anomalie.");
}

// Also used as the Zerna product's comment, which is how it gets into the report. All its
// characters exist in ISO-8859-1, so enLatin1 loses none of them.
QString phraseAccentuee()
{
    return QStringLiteral("Gestionnaire installé, à jour ; déjà vérifié à l'été");
}

void remplitRapport(RapportTechnique& rapport, PosteDeTravail& poste, const QStringList& syntheses,
                    int lignesJournal)
{
    const QDir windows = poste.windowsDir();
    const QDir systeme = poste.systeme();
    // Written as UTF-8 with CRLF line ends and non-breaking spaces inside the guillemets. The
    // files come first, so they exist before the Fichier objects that name them are built.
    poste.ecrit(windows.filePath(QStringLiteral("zerna.ini")),
                QStringLiteral("[Zerna]\r\nport=1\r\nlecteur=Lecteur «\u00a0Virtual PCD 00 00\u00a0»\r\n\r\n"
                               "[Trace]\r\nniveau=3\r\nrépertoire=C:\\ombrelis\\journaux\r\n")
                    .toUtf8());
    poste.ecrit(windows.filePath(QStringLiteral("zerna.log")), journal(lignesJournal));
    poste.lanceProcessus(QStringLiteral("zersvw32.exe"));

    ProduitEssai zerna(QStringLiteral("Zerna"), 0, QStringLiteral("5.20.1"), phraseAccentuee());
    zerna.ressources().append(
        new Ressource(QStringLiteral("LECT1"), QStringLiteral("Lecteur bi-fente"), 1, 2, 0, 1, 3, 2));
    // The second resource has an empty label and different numbers, to cover the row with no
    // description.
    zerna.ressources().append(new Ressource(QStringLiteral("LECT2"), QString(), 2, 0, 1, 1, 0, 0));
    zerna.ajouteComposant(composant(QStringLiteral("Client"), QStringLiteral("zerclw32.dll"), systeme, 0,
                                    QStringLiteral("5.20.1.3"), QStringLiteral("184320"), QString()));
    zerna.ajouteComposant(composant(QStringLiteral("Informations"), QStringLiteral("zerinw32.dll"), systeme,
                                    0, QStringLiteral("5.20.1.3"), QStringLiteral("1048576"), QString()));
    zerna.ajouteComposant(composant(QStringLiteral("Service"), QStringLiteral("zersvw32.exe"), windows, 0,
                                    QStringLiteral("5.20.1.1"), QStringLiteral("90112"), QString()));
    zerna.ajouteFichierLog(new Fichier(QStringLiteral("zerna.log"), windows));
    zerna.ajouteFichierIni(new Fichier(QStringLiteral("zerna.ini"), windows));
    // Only this process is both launched above and counted with compte(); zerkbd.exe is added
    // without either step.
    auto* actif = new Processus(QStringLiteral("zersvw32.exe"));
    actif->compte();
    zerna.ajouteProcessus(actif);
    zerna.ajouteProcessus(new Processus(QStringLiteral("zerkbd.exe")));
    zerna.ajouteInstallation(new Installation(QStringLiteral("Zerna"), QStringLiteral("5.20.1"),
                                              QStringLiteral("{5A1C2E7B-0D43-4F1A-9C55-2B7E11D0A001}"),
                                              QStringLiteral("{9E3F6A10-77B2-4C1D-8D0E-61A5F4C2B002}"),
                                              QStringLiteral("C:\\Program Files\\ombrelis\\Zerna\\")));
    // The report receives the address of a local that is gone when this function returns, so the
    // product is filled completely before the call.
    rapport.ajouteProduit(&zerna);

    ProduitEssai korvel(QStringLiteral("Korvel"), 0, QStringLiteral("2.3.0"), QString());
    korvel.ajouteComposant(composant(QStringLiteral("Serveur d'accès local"), QStringLiteral("korvel.exe"),
                                     poste.programmes(), 0, QStringLiteral("2.3.0.12"),
                                     QStringLiteral("5242880"),
                                     QStringLiteral("Version 2.3.0 du serveur sur 127.0.0.1:1943")));
    korvel.ajouteProcessus(new Processus(QStringLiteral("korvel.exe")));
    rapport.ajouteProduit(&korvel);

    ProduitEssai tessaro(QStringLiteral("Tessaro KPC"), 2, QString(), Produit::commentaireAbsent());
    tessaro.ajouteComposant(composant(QStringLiteral("Module PKCS#11"), QStringLiteral("tkpc11.dll"), systeme,
                                      6, QString(), QString(), QStringLiteral("FICHIER ABSENT")));
    rapport.ajouteProduit(&tessaro);

    ProduitEssai mrq(QStringLiteral("MRQ 1.40.9"), 1, QStringLiteral("1.40.9"),
                     Produit::commentaireIncorrect());
    mrq.ajouteComposant(composant(QStringLiteral("NKA"), QStringLiteral("nkaw32.dll"), systeme, 8,
                                  QStringLiteral("1.40.9.2"), QStringLiteral("409600"),
                                  QStringLiteral("NKA_Init() ne fonctionne pas. Erreur=0x8010001d")));
    mrq.ajouteComposant(composant(QStringLiteral("NKB"), QStringLiteral("nkbw32.dll"), systeme, 6, QString(),
                                  QString(), QStringLiteral("FICHIER ABSENT")));
    // Unlike zerna.log, no nka.log is written by this function.
    mrq.ajouteFichierLog(new Fichier(QStringLiteral("nka.log"), windows));
    mrq.ajouteInstallation(new Installation(QStringLiteral("MRQ"), QStringLiteral("1.40.9"),
                                            QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"),
                                            QString(), QStringLiteral("C:\\Program Files\\ombrelis\\MRQ\\")));
    rapport.ajouteProduit(&mrq);

    const Navigateur firefox(QStringLiteral("Mozilla Firefox"), QStringLiteral("115.8.0"), true);
    const Navigateur edge(QStringLiteral("Microsoft Edge"), QStringLiteral("122.0.2365.66"), false);
    rapport.ajouteNavigateur(&firefox);
    rapport.ajouteNavigateur(&edge);
    const PortCOM com1(QStringLiteral("Port COM1"), QStringLiteral("Port de communication (COM1)"), 1);
    rapport.ajoutePortCom(&com1);
    const Lecteur lecteur(QStringLiteral("Lecteur \"Virtual PCD 00 00\""),
                          QStringLiteral("Lecteur PC/SC n°1"), 0, 1);
    rapport.ajouteLecteur(&lecteur);
    rapport.ajouteCarte(QStringLiteral("Carte de professionnel de santé présente dans le lecteur n°1"));
    InfoEssai info;
    // Must precede ajouteInfoSysteme, otherwise the report would be given an object without the
    // constants.
    info.retreive();
    rapport.ajouteInfoSysteme(&info);
    rapport.ajouteSyntheses(syntheses);
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray litOctets(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // Les rapports sont des fichiers texte, aux fins de ligne du système : \r\n sous Windows.
    QByteArray octets = f.readAll();
    // Only the CRLF pair is replaced, so a lone \r stays.
    if (PosteDeTravail::posteReel())
        octets.replace("\r\n", "\n");
    return octets;
}

// Each byte becomes one character, so an é stored as UTF-8 would come back as two characters.
QString litLatin1(const QString& chemin)
{
    return QString::fromLatin1(litOctets(chemin));
}

// A character outside Latin-1 becomes a question mark: é gives the byte E9, € gives "?".
QByteArray enLatin1(const QString& texte)
{
    return QTextCodec::codecForName("ISO-8859-1")->fromUnicode(texte);
}

// The root itself is not in the result. An empty name accepts every element.
QList<QDomElement> elements(const QDomNode& racine, const QString& nom)
{
    QList<QDomElement> r;
    for (QDomElement e = racine.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (nom.isEmpty() || e.tagName() == nom)
            r << e;
        // Descends even when the parent did not match, and after the parent was added, which gives
        // document order and finds matches nested in other matches.
        r << elements(e, nom);
    }
    return r;
}

// Compares whole words: class "ligne erreur" is found by "erreur" but not by "err".
QList<QDomElement> avecClasse(const QDomNode& racine, const QString& classe)
{
    QList<QDomElement> r;
    for (const QDomElement& e : elements(racine))
        if (e.attribute(QStringLiteral("class")).split(QLatin1Char(' ')).contains(classe))
            r << e;
    return r;
}

// Returns the first match in document order, or a null element when there is none; callers can
// test it with isNull().
QDomElement parId(const QDomNode& racine, const QString& id)
{
    for (const QDomElement& e : elements(racine))
        if (e.attribute(QStringLiteral("id")) == id)
            return e;
    return QDomElement();
}

// text() includes the text of descendants, so if the list holds both a parent and its child, the
// child's text appears twice.
QStringList textes(const QList<QDomElement>& liste)
{
    QStringList r;
    for (const QDomElement& e : liste)
        r << e.text();
    return r;
}

} // namespace outilsrendu
