/*
 * Diagnoses the local Korvel server by asking it for its version over TLS, then uses the answer to
 * decide where its executable, processes and logs should be. With a version, the installation
 * layout is derived from the number; without one, the known locations are tried in turn. The
 * exchange may be started early on a separate thread, in which case testVersion joins that thread
 * and takes its result; otherwise testVersion performs the exchange itself. Findings accumulate in
 * the component and in the product's state and messages, where later steps overwrite earlier ones,
 * so the order of the steps matters.
 */
#include "produitkorvel.h"

#include "chemins.h"
#include "composant.h"
#include "fichier.h"
#include "processus.h"
#include "sslclient.h"
#include "trace.h"

#include <QDebug>
#include <QThread>

#include <memory>

namespace {

const char NOM_COMPOSANT[] = "KORVEL";
const char ADRESSE_SERVEUR[] = "https://127.0.0.1:1943";

QDir repertoireProgrammes()
{
    QDir d;
    cheminSysteme(d, RepertoireProgrammes, false);
    return d;
}

// La réponse du serveur à la demande de version ; vide quand rien n'est arrivé dans le délai.
QString echangeAvecLeServeur(int delaiMs)
{
    SslClient client(delaiMs);
    client.secureConnect();
    return client.reponse();
}

// The temporary UTF-8 array lives until the end of the full expression, so its pointer stays valid
// for the whole call; storing that pointer in a variable first would leave it dangling.
QString cherche(const QDir& repertoire, const char* prefixe)
{
    return cherchefichier(repertoire.absolutePath().toUtf8().constData(), prefixe, ".exe");
}

} // namespace

ProduitKorvel::ProduitKorvel(const QString& nom, const QString& description)
    : Produit(nom, description), m_delaiMs(SslClient::DELAI_MS)
{
}

// The wait cannot be dropped: the thread writes into m_echange through a raw pointer, and Qt
// aborts the program when a QThread is destroyed while still running.
ProduitKorvel::~ProduitKorvel()
{
    // Un échange jamais pris (diagnostic interrompu) finit dans son délai.
    if (m_filEchange)
        m_filEchange->wait();
}

void ProduitKorvel::lanceEchange()
{
    // While an exchange is waiting to be collected, further calls do nothing. testVersion clears
    // the pointer, after which a new exchange can be started.
    if (m_filEchange)
        return;
    Echange* echange = &m_echange;
    // The delay is copied so that the thread never reads m_delaiMs; a setDelaiMs made after this
    // point does not affect the exchange under way.
    const int delai = m_delaiMs;
    m_filEchange.reset(QThread::create([echange, delai] {
        const trace::Capture capture;
        echange->reponse = echangeAvecLeServeur(delai);
        echange->trace = capture.lignes();
    }));
    m_filEchange->start();
}

int ProduitKorvel::executeDiagnostic()
{
    QString message;
    int code = 0;
    Composant* c = testVersion(message, code);
    m_codeVersion = code;
    qDebug() << ">>ProduitKorvel::executeDiagnostic<<";

    // Has to come before the checks below: they only ever move the state to ANOMALIE, so resetting
    // it later would erase what they found.
    m_etat = CORRECT;
    m_version = QStringLiteral("?");
    m_libelleLien1 = QStringLiteral("Activer mode avancé/debug : ");
    m_lien1 = fragmentLien(QLatin1String(ADRESSE_SERVEUR) + QStringLiteral("/debug"));
    m_libelleLien2 = QStringLiteral("Test version : ");
    m_lien2 = fragmentLien(QLatin1String(ADRESSE_SERVEUR) + QStringLiteral("/version"));

    if (c) {
        // The same pointer is still filled in after being handed over: verifieProcessus adds the
        // file, directory, size and state to it.
        ajouteComposant(c);
        m_version = c->version();
        qDebug().noquote() << "Version obtenue http:" << trace::entreGuillemets(m_version);
        const int vi = versionInt(m_version);
        qDebug().noquote().nospace() << "versionInt : " << trace::entreGuillemets(QString::number(vi));
        verifieProcessus(vi, c);
        fichiersLogs(vi);
    } else {
        // testVersion destroyed its own component on failure, so a fresh one without a version
        // carries the result of the search on disk.
        auto* k = new Composant(QLatin1String(NOM_COMPOSANT), QString(), QDir());
        ajouteComposant(k);
        chercheExecutable(k);
        fichiersLogs(SANS_REPONSE);
        qDebug().noquote().nospace() << "Erreur N3: " << trace::entreGuillemets(message);
        // Set after chercheExecutable on purpose: verifieExecutable may have written the
        // "inactive" message into the same two fields, and the server's failure takes precedence
        // for the product. The component keeps its own comment. Code 10 means that something
        // answered but without a version; the other failure means that nothing came back.
        if (code == 10) {
            m_commentaire =
                QStringLiteral("Le logiciel ne fonctionne pas bien. \"Ouvrir le mode avancé\" et réparer "
                               "avec l'installeur du logiciel.");
            m_messageSynthese = QStringLiteral("Le logiciel Korvel ne répond pas correctement.");
        } else {
            m_commentaire = QStringLiteral("Le logiciel ne répond pas. Vérifiez que Korvel est bien lancé.");
            m_messageSynthese = QStringLiteral("Le logiciel Korvel ne répond pas.");
        }
        m_etat = ANOMALIE;
    }
    return m_etat;
}

Composant* ProduitKorvel::testVersion(QString& message, int& code)
{
    auto c = std::make_unique<Composant>(QLatin1String(NOM_COMPOSANT), QString(), QDir());
    QString reponse;
    // Joining the thread is what makes m_echange readable without a lock. Clearing the pointer
    // then makes the result single-use: a later testVersion without lanceEchange performs a new
    // exchange on the calling thread.
    if (m_filEchange) {
        m_filEchange->wait();
        m_filEchange.reset();
        trace::rejoue(m_echange.trace);
        reponse = m_echange.reponse;
    } else {
        reponse = echangeAvecLeServeur(m_delaiMs);
    }
    qDebug().nospace() << "Reponse brute = " << reponse;

    if (reponse.isEmpty()) {
        c->setEtat(Composant::SERVEUR_SANS_REPONSE);
        c->setCommentaire(QStringLiteral("Pas de réponse à la requête http."));
    } else {
        QString version;
        if (extraitVersion(reponse, version) == 0) {
            c->setVersion(version);
        } else {
            c->setEtat(Composant::SERVEUR_SANS_VERSION);
            c->setCommentaire(QStringLiteral("La requête http n'a pas renvoyé la version."));
        }
    }
    c->setSuffixe(QString());

    // The returned code is simply the component's state, so success relies on a new component
    // starting at 0 and on the two failure states having the values 10 and 11 that callers compare
    // against.
    code = c->etat();
    if (code != 0) {
        // The text is copied out first because returning null lets the unique_ptr destroy the
        // component. On success, release() passes ownership to the caller.
        message = c->commentaire();
        return nullptr;
    }
    message.clear();
    return c.release();
}

int ProduitKorvel::extraitVersion(const QString& reponse, QString& version)
{
    version.clear();
    const int i = reponse.indexOf(QLatin1String("korvel"));
    if (i < 0)
        return 10;
    // Skips the six letters of "korvel", plus two more for " V". For "korvel V 2.030.10<" the
    // start is 8 and '<' is at 17, so mid(8, 9) gives " 2.030.10", which becomes "2.030.10" once
    // trimmed.
    const int debut = i + (reponse.contains(QLatin1String("V ")) ? 8 : 6);
    if (debut >= reponse.size())
        return 10;
    // With no '<' after the name, the text runs to the end of the response, so an answer without
    // markup can still give a version.
    int fin = reponse.indexOf(QLatin1Char('<'), debut);
    if (fin < 0)
        fin = reponse.size();
    QString texte = reponse.mid(debut, fin - debut);
    // Le décalage tombe sur le blanc qui sépare "V" de la version ("korvel V 2.0.3") : les blancs
    // de tête ne font pas partie de la version, dont la longueur décide de la lecture.
    int tete = 0;
    while (tete < texte.size() && texte.at(tete) == QLatin1Char(' '))
        ++tete;
    texte.remove(0, tete);
    // Cuts off whatever follows the version: "2.030.10 beta" becomes "2.030.10". Starting at 1 is
    // enough since the leading blanks are already gone.
    const int blanc = texte.indexOf(QLatin1Char(' '), 1);
    if (blanc >= 0)
        texte.truncate(blanc);
    // "korvel" suivi de rien d'autre que des blancs : la réponse ne porte pas de version.
    if (texte.isEmpty())
        return 10;
    version = texte;
    return 0;
}

int ProduitKorvel::versionInt(const QString& version)
{
    // The length selects how many leading characters are read as a number: "1.80.1" gives "1.80"
    // and layout 180, while the eight characters of "2.030.10" give "2.030" and layout 203.
    const int n = version.size() == 8 ? 5 : 4;
    bool ok = false;
    float x = version.left(n).toFloat(&ok);
    // Text that is not a number counts as 0 and so falls into the oldest range, 175.
    if (!ok)
        x = 0.0f;
    // Comparaison en double de la valeur simple précision : "1.79" lu vaut un peu moins que 1.79.
    const double lu = static_cast<double>(x);
    int resultat;
    // The bounds depend on single-precision rounding. "1.79" falls just below the first one and
    // gives 175. Likewise 2.03 is stored as about 2.02999997, which passes the 2.029 bound but
    // would fail one written as 2.03.
    if (lu < 1.79)
        resultat = 175;
    else if (lu < 2.0)
        resultat = 180;
    else if (lu >= 2.029 && n == 5)
        resultat = 203;
    else
        resultat = 200;
    if (version.contains(QLatin1String("1.7.0")))
        resultat = 170;
    return resultat;
}

void ProduitKorvel::verifieProcessus(int versionEntiere, Composant* c)
{
    QDir d = repertoireProgrammes();
    // Layouts 200 and 203 live in ombrelis/korvel, the earlier ones directly in korvel.
    if (versionEntiere >= 200)
        d.cd(QStringLiteral("ombrelis"));
    d.cd(QStringLiteral("korvel"));
    qDebug().noquote().nospace() << "korvelPath: " << d.path();

    QString executable;
    // Layouts 203 and 170 have fixed file names, used without looking on disk; the others are
    // searched by prefix, and that search may return an empty name, which verifieExecutable
    // accepts.
    if (versionEntiere == 203)
        executable = QStringLiteral("korvel").toUpper() + QStringLiteral(".exe");
    else if (versionEntiere == 170)
        executable = QStringLiteral("korvelexe.exe");
    else
        executable = cherche(d, "korvel");
    verifieExecutable(c, executable, d);
}

void ProduitKorvel::chercheExecutable(Composant* c)
{
    const QDir programmes = repertoireProgrammes();
    QDir a = programmes;
    a.cd(QStringLiteral("korvel"));
    QDir b = programmes;
    b.cd(QStringLiteral("ombrelis"));
    b.cd(QStringLiteral("korvel"));

    // The order decides which installation wins when several are present, as the first hit stops
    // the loop. In the older directory "korvelexe" precedes "korvel", because the shorter prefix
    // also matches the longer name.
    const struct {
        const QDir* repertoire;
        const char* prefixe;
    } recherches[] = {{&b, "KORVEL"}, {&a, "korvelexe"}, {&a, "korvel"}, {&b, "korvel"}};
    QString trouve;
    QDir repertoire;
    for (const auto& r : recherches) {
        repertoire = *r.repertoire;
        trouve = cherche(repertoire, r.prefixe);
        if (!trouve.isEmpty())
            break;
    }
    // After a failed search this is the last directory tried, that is, b. No process is registered
    // in that case, because the function returns before verifieExecutable.
    c->setRepertoire(repertoire);
    if (trouve.isEmpty()) {
        c->setCommentaire(QStringLiteral("Le composant Korvel est absent."));
        m_etat = ANOMALIE;
        return;
    }
    verifieExecutable(c, trouve, repertoire);
}

void ProduitKorvel::verifieExecutable(Composant* c, const QString& executable, const QDir& repertoire)
{
    c->setFichier(executable);
    c->setRepertoire(repertoire);
    // Sans nom, la taille lue serait celle du répertoire.
    if (!executable.isEmpty()) {
        InfoFichier info;
        // litTaille returns 0 on success; on failure the component's size is left untouched.
        if (info.litTaille(executable, repertoire) == 0)
            c->setTaille(info.taille());
    }
    auto* p = new Processus(executable);
    ajouteProcessus(p);
    // A missing process overrides the state and comment already held by the component, and marks
    // the whole product as faulty even if the server answered.
    if (p->compte() == 0) {
        c->setEtat(Composant::PROCESSUS_ARRETE);
        c->setCommentaire(QStringLiteral("Le composant Korvel n'est pas lancé."));
        m_commentaire =
            QStringLiteral("Le logiciel est inactif. Un redémarrage du poste peut résoudre le problème.");
        m_messageSynthese = QStringLiteral("Le logiciel Korvel ne fonctionne pas correctement.");
        m_etat = ANOMALIE;
    }
}

void ProduitKorvel::fichiersLogs(int versionEntiere)
{
    qDebug() << ">>ProduitKorvel::fichiersLogs<<";
    static const char* const JOURNAUX_LOG[] = {"korvel.log", "korveldiag.log", "korveltest.log"};
    static const char* const JOURNAUX_TEMP[] = {"korveldiag.txt", "korvelsvc.txt", "Korvel_Lanceur.txt",
                                                "korveltest.txt"};
    const auto ajoute = [this](std::initializer_list<const char*> noms, const QDir& repertoire) {
        for (const char* nom : noms)
            ajouteFichierLog(new Fichier(QString::fromLatin1(nom), repertoire));
    };

    QDir d;
    bool ok = true;
    // Handled before the version ranges, because 999 is also at least 200 and would end in the
    // final else, which adds nothing. Here ten entries are added, three common, three local and
    // four temporary, without checking that the directories exist.
    if (versionEntiere == SANS_REPONSE) {
        const QString temp = repertoireLocalAppData().absolutePath() + QStringLiteral("//Temp");
        const QString commun = repertoireOmbrelisCommun().absolutePath() + QStringLiteral("//") +
                               QStringLiteral("korvel") + QStringLiteral("//log");
        const QString local = repertoireOmbrelisLocal().absolutePath() + QStringLiteral("//") +
                              QStringLiteral("korvel") + QStringLiteral("//log");
        const QDir t(QDir::cleanPath(temp)), cm(QDir::cleanPath(commun)), l(QDir::cleanPath(local));
        qDebug().noquote() << "dirlog3" << trace::entreGuillemets(t.path());
        qDebug().noquote() << "dirlog4" << trace::entreGuillemets(cm.path());
        qDebug().noquote() << "dirlog5" << trace::entreGuillemets(l.path());
        qDebug().noquote().nospace() << "dirlog: " << d.path();
        ajoute({JOURNAUX_LOG[0], JOURNAUX_LOG[1], JOURNAUX_LOG[2]}, cm);
        ajoute({JOURNAUX_LOG[0], JOURNAUX_LOG[1], JOURNAUX_LOG[2]}, l);
        ajoute({JOURNAUX_TEMP[0], JOURNAUX_TEMP[1], JOURNAUX_TEMP[2], JOURNAUX_TEMP[3]}, t);
        return;
    }
    if (versionEntiere < 200) {
        d = repertoireLocalAppData();
        ok = d.cd(QStringLiteral("Temp"));
    } else if (versionEntiere == 200 || versionEntiere == 203) {
        d = versionEntiere == 200 ? repertoireOmbrelisCommun(&ok) : repertoireOmbrelisLocal(&ok);
        // cd stands on the left of && so that it runs even after a failure, while ok keeps any
        // earlier failure. With one directory missing, no log is added.
        ok = d.cd(QStringLiteral("korvel")) && ok;
        ok = d.cd(QStringLiteral("log")) && ok;
    } else {
        ok = false;
    }
    qDebug().noquote().nospace() << "dirlog: " << d.path();
    if (!ok)
        return;
    // The layout also decides the names: 200 and 203 use the .log files, 180 the first three .txt
    // files, 170 and 175 only korveldiag.txt and korveltest.txt.
    if (versionEntiere == 200 || versionEntiere == 203)
        ajoute({JOURNAUX_LOG[0], JOURNAUX_LOG[1], JOURNAUX_LOG[2]}, d);
    else if (versionEntiere == 180)
        ajoute({JOURNAUX_TEMP[0], JOURNAUX_TEMP[1], JOURNAUX_TEMP[2]}, d);
    else if (versionEntiere == 170 || versionEntiere == 175)
        ajoute({JOURNAUX_TEMP[0], JOURNAUX_TEMP[3]}, d);
}
