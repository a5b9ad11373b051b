// veskor-rapport : le diagnostic de Veskor sans fenêtre, pour les scripts du support.
#include "chainecarte.h"
#include "chemins.h"
#include "configuration.h"
#include "constantes.h"
#include "boiteenvoi.h"
#include "diagnosticbuilder.h"
#include "envoirapport.h"
#include "expediteur.h"
#include "masquage.h"
#include "plateforme.h"
#include "rapportjson.h"
#include "rapporttechnique.h"
#include "sonde.h"
#include "trace.h"
#include "updatemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace {

// The exit codes listed at the end are the values main and its helpers return, so a change on one
// side has to be made on the other. The text is UTF-8 and is converted as such when printed.
const char AIDE[] =
    "Usage : veskor-rapport [--sortie <répertoire>] [--json <fichier>]\n"
    "                       [--envoyer [--ticket <numéro>] [--commentaire <texte>]]\n"
    "        veskor-rapport --envoyer-en-attente\n"
    "\n"
    "Fait le diagnostic du poste de travail sans fenêtre, comme Veskor : logiciels de carte de santé,\n"
    "lecteurs, cartes, ports COM, système, navigateurs et réseau. Affiche la synthèse (une ligne par\n"
    "anomalie), par où commencer (le premier maillon rompu de la chaîne de la carte et son action),\n"
    "ce qui a changé depuis le diagnostic précédent et le résultat du test du réseau, puis écrit\n"
    "rapport.xml et rapport.html.\n"
    "\n"
    "Options :\n"
    "  --sortie <répertoire>  répertoire où écrire les rapports (créé au besoin) ; par défaut, le\n"
    "                         répertoire des journaux de Veskor\n"
    "  --json <fichier>       écrit aussi le rapport en JSON dans <fichier> ; avec « - », sur la\n"
    "                         sortie standard (le texte part alors sur l'erreur standard)\n"
    "  --envoyer              envoie ensuite le rapport au service d'assistance ([SAV] serveurEnvoi\n"
    "                         de veskor.ini, une adresse https), données personnelles masquées, et\n"
    "                         affiche son numéro de reçu ; un envoi qui échoue dit pourquoi sur\n"
    "                         l'erreur standard et le rapport reste dans la boîte d'envoi (dossier\n"
    "                         envoi du répertoire des journaux, les 10 plus récents) ; les rapports\n"
    "                         qui y attendaient partent avec lui\n"
    "  --ticket <numéro>      le numéro de ticket de l'assistance, joint au rapport envoyé\n"
    "  --commentaire <texte>  un commentaire joint au rapport envoyé (500 caractères au plus)\n"
    "  --envoyer-en-attente   envoie seulement les rapports de la boîte d'envoi, sans diagnostic\n"
    "  --version              affiche la version\n"
    "  -h, --help             affiche cette aide\n"
    "\n"
    "Sans rapportTechnique.xsl lisible (poste sans le répertoire des données de Veskor), le rapport\n"
    "est rendu avec la copie de la feuille de style intégrée au programme, et l'erreur standard le dit.\n"
    "\n"
    "Codes de sortie :\n"
    "  0  aucune anomalie (le test du réseau n'y entre pas)\n"
    "  1  au moins une anomalie\n"
    "  2  le rapport n'a pas pu être écrit\n"
    "  3  mauvaise utilisation\n"
    "  4  le diagnostic est fait mais le rapport n'a pas pu être envoyé (gardé pour plus tard) ;\n"
    "     avec --envoyer-en-attente, un rapport en attente n'a pas pu être envoyé\n";

// La copie de rapportTechnique.xsl compilée dans le programme (ressources/veskor-rapport.qrc).
const char FEUILLE_DE_SECOURS[] = ":/veskor-rapport/rapportTechnique.xsl";

// Avec --json -, la sortie standard ne porte que le JSON : le texte passe sur l'erreur standard.
bool g_texteSurErreur = false;

void ecrit(std::FILE* flux, const QString& texte)
{
    // Once g_texteSurErreur is set, even a call with stdout goes to the error output, so callers
    // need not know where the JSON is written.
    plateforme::ecritLigneConsole(flux == stderr || g_texteSurErreur, texte.toStdString());
}

// Un argument d'option, attaché ("--json=f") ou suivant ; "" quand il manque.
QString valeurOption(const QStringList& arguments, int& i, const QString& option)
{
    const QString& a = arguments.at(i);
    // For "--json=f" the option is 6 characters long, one more skips the equals sign, and "f"
    // remains. "--json=" gives an empty text, just like a missing value, and callers treat both as
    // an error.
    if (a != option)
        return a.mid(option.size() + 1);
    // Advancing i here makes the caller's loop skip the value. The next argument is taken as it
    // stands, even with a leading dash, which is what lets "-" follow --json.
    return i + 1 < arguments.size() ? arguments.at(++i) : QString();
}

bool ecritJson(const QString& chemin, const QByteArray& json)
{
    if (chemin == QLatin1String("-")) {
        QFile sortie;
        // A short write or a failed flush counts as a failure. QFile does not close a stream it
        // was handed already open, so stdout stays usable afterwards.
        return sortie.open(stdout, QIODevice::WriteOnly) && sortie.write(json) == json.size() &&
               sortie.flush();
    }
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failure
    // midway leaves an earlier JSON file intact.
    QSaveFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(json) == json.size() && fichier.commit();
}

int mauvaiseUtilisation(const QString& texte)
{
    // Returning the exit code lets each caller report and leave in one statement. Every call comes
    // before the trace is emptied and the engine started.
    ecrit(stderr,
          QStringLiteral("veskor-rapport : ") + texte + QStringLiteral(" Voir veskor-rapport --help."));
    return 3;
}

// Compte les étapes annoncées et faites par le moteur et par le test du réseau, comme la fenêtre
// d'attente de la fenêtre principale.
class Session : public QObject {
public:
    Session(DiagnosticBuilder& moteur, UpdateManager& reseau) : m_moteur(moteur), m_reseau(reseau)
    {
        // Session is the receiver of each connection, so with Qt's automatic connections a signal
        // emitted in another thread is delivered in the one Session lives in. The counters
        // therefore need no lock.
        connect(&m_moteur, &DiagnosticBuilder::addSequence, this, &Session::annonce);
        connect(&m_moteur, &DiagnosticBuilder::diagnosticInProgress, this, &Session::etape);
        connect(&m_reseau, &UpdateManager::addSequence, this, &Session::annonce);
        connect(&m_reseau, &UpdateManager::httpFinish, this, &Session::resultatReseau);
    }

private:
    void annonce(int nombre)
    {
        // The total is raised before the network test starts, so an announcement made from inside
        // diagnosticReseau is not taken for the first one and does not start the test again.
        const bool premiere = m_annoncees == 0;
        m_annoncees += nombre;
        if (premiere) {
            m_reseau.diagnosticReseau();
            // Pendant que le moteur travaille et que la réponse du serveur se fait attendre.
            m_moteur.rapport()->prepareFeuille();
        }
    }
    void etape()
    {
        ++m_faites;
        // The event loop ends when the steps done catch up with those announced: with 12 from the
        // engine and 1 from the network, at the 13th. An announcement arriving after the two have
        // met would come too late, which is why the network test starts at the very first one.
        if (m_annoncees != 0 && m_faites == m_annoncees)
            QCoreApplication::quit();
    }
    void resultatReseau(int code)
    {
        qDebug() << "veskor-rapport : test du reseau" << code;
        // Only the first network result counts as a step. Counting a second one would let the
        // total be reached while the engine still had a step to go.
        if (m_reseauPris)
            return;
        m_reseauPris = true;
        etape();
    }

    DiagnosticBuilder& m_moteur;
    UpdateManager& m_reseau;
    int m_annoncees = 0;
    int m_faites = 0;
    bool m_reseauPris = false;
};

const char TEXTE_GARDE[] = "Le rapport est gardé pour être renvoyé (veskor-rapport --envoyer-en-attente).";

// Les résultats d'envois de la boîte : les reçus sur la sortie standard, les échecs sur l'erreur
// standard. Rend vrai quand l'envoi `principal` (s'il est donné) ou, sans lui, tous ont été reçus.
bool afficheResultats(const QList<BoiteEnvoi::Envoi>& envois, const QList<ResultatEnvoi>& resultats,
                      const QString& principal)
{
    bool recus = true;
    // Results are paired with reports by position, so both lists must keep the same order; the
    // loop stops at the shorter one.
    for (int i = 0; i < resultats.size() && i < envois.size(); ++i) {
        const ResultatEnvoi& r = resultats.at(i);
        const bool estPrincipal = envois.at(i).id == principal;
        // The date prefix appears only on older reports sent along with a new one. When the box is
        // sent on its own there is no main report, and no line carries it.
        const QString avant = estPrincipal || principal.isEmpty()
                                  ? QString()
                                  : QStringLiteral("Rapport en attente du ") +
                                        envois.at(i).date.toString(QStringLiteral("dd/MM/yyyy à HH:mm")) +
                                        QStringLiteral(" : ");
        if (r.reussi()) {
            ecrit(stdout, avant + r.phrase);
        } else {
            // The promise of a later retry is added only if the result says the report was kept.
            ecrit(stderr, avant + r.phrase +
                              (r.gardeEnAttente ? QLatin1Char(' ') + QString::fromUtf8(TEXTE_GARDE) : QString()));
            // With a main report, the failure of an older one is printed but does not change the
            // result; without one, a single failure is enough to return false.
            if (estPrincipal || principal.isEmpty())
                recus = false;
        }
    }
    return recus;
}

// --envoyer-en-attente : la boîte d'envoi, sans diagnostic. 0 quand tout est parti, 4 sinon.
int envoieEnAttente()
{
    // The trace is installed without trace::vide, unlike on the diagnostic path, so this command
    // does not ask for the last diagnostic's trace to be emptied.
    trace::installe(false);
    qDebug() << ">veskor-rapport --envoyer-en-attente";
    const Configuration configuration;
    BoiteEnvoi boite(repertoireLog());
    const QList<BoiteEnvoi::Envoi> envois = boite.enAttente();
    // An empty box is a success, settled before any sender is created.
    if (envois.isEmpty()) {
        ecrit(stdout, QStringLiteral("Aucun rapport en attente d'envoi."));
        return 0;
    }
    Expediteur expediteur(&configuration, boite);
    // The empty main identifier makes every report count, so one failure among several gives exit
    // code 4.
    const bool recus = afficheResultats(envois, expediteur.envoieEtAttend(envois), QString());
    qDebug() << "<veskor-rapport --envoyer-en-attente";
    return recus ? 0 : 4;
}

// Vrai quand la ligne de commande ne demande que l'aide, la version ou l'envoi de la boîte d'envoi :
// pas de diagnostic, pas de sonde.
bool sansDiagnostic(int argc, char* argv[])
{
    // Reads argv directly because it runs before QCoreApplication exists. A match only skips the
    // early start of the probe; main parses the arguments again and decides what is really done.
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--version", "--envoyer-en-attente"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    plateforme::fixeFuseauHoraire();
    // Le démarrage de la sonde recouvre celui du programme.
    if (!sansDiagnostic(argc, argv))
        sonde::lanceEnAvance();
    QCoreApplication application(argc, argv);
    // Sans fenêtre, aucun greffon de Qt ne sert : sans eux, le client HTTP ne charge pas ceux de
    // gestion du réseau, qui interrogent le bus système.
    QCoreApplication::setLibraryPaths({});

    // L'aide, la version et une mauvaise utilisation ne touchent pas à la trace du dernier diagnostic.
    QString sortie;
    QString json;
    bool envoyer = false;
    bool enAttente = false;
    QString ticket;
    QString commentaire;
    bool ticketDonne = false;
    bool commentaireDonne = false;
    const QStringList arguments = application.arguments().mid(1);
    // Arguments are handled in order and some return at once, so position matters: "-h --inconnu"
    // prints the help and returns 0, while "--inconnu -h" ends with 3.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            ecrit(stdout, QString::fromUtf8(AIDE).trimmed());
            return 0;
        }
        if (a == QLatin1String("--version")) {
            ecrit(stdout, QStringLiteral("veskor-rapport ") + QLatin1String(veskor::VERSION_PROGRAMME));
            return 0;
        }
        if (a == QLatin1String("--sortie") || a.startsWith(QLatin1String("--sortie="))) {
            sortie = valeurOption(arguments, i, QStringLiteral("--sortie"));
            if (sortie.isEmpty())
                return mauvaiseUtilisation(QStringLiteral("il manque le répertoire de l'option --sortie."));
        } else if (a == QLatin1String("--json") || a.startsWith(QLatin1String("--json="))) {
            json = valeurOption(arguments, i, QStringLiteral("--json"));
            if (json.isEmpty())
                return mauvaiseUtilisation(QStringLiteral("il manque le fichier de l'option --json."));
            // Computed again at each --json, so the last one decides: "--json - --json f" puts the
            // text back on standard output. Messages printed from here on, including usage errors,
            // follow the new setting.
            g_texteSurErreur = json == QLatin1String("-");
        } else if (a == QLatin1String("--envoyer")) {
            envoyer = true;
        } else if (a == QLatin1String("--envoyer-en-attente")) {
            enAttente = true;
        } else if (a == QLatin1String("--ticket") || a.startsWith(QLatin1String("--ticket="))) {
            ticketDonne = true;
            ticket = valeurOption(arguments, i, QStringLiteral("--ticket"));
            if (ticket.trimmed().isEmpty())
                return mauvaiseUtilisation(QStringLiteral("il manque le numéro de l'option --ticket."));
            // A number that cleaning would alter is refused rather than silently corrected, so the
            // ticket sent is exactly the one typed.
            if (ticket != envoirapport::ticketPropre(ticket))
                return mauvaiseUtilisation(
                    QStringLiteral("le numéro de ticket doit tenir sur une ligne de %1 caractères au plus.")
                        .arg(envoirapport::LONGUEUR_MAX_TICKET));
        } else if (a == QLatin1String("--commentaire") || a.startsWith(QLatin1String("--commentaire="))) {
            // An empty comment is accepted, so the text alone cannot show that the option was
            // given; the combination checks after the loop rely on this flag.
            commentaireDonne = true;
            commentaire = valeurOption(arguments, i, QStringLiteral("--commentaire"));
            if (commentaire.size() > envoirapport::LONGUEUR_MAX_COMMENTAIRE)
                return mauvaiseUtilisation(QStringLiteral("le commentaire dépasse %1 caractères.")
                                               .arg(envoirapport::LONGUEUR_MAX_COMMENTAIRE));
        } else {
            return mauvaiseUtilisation(QStringLiteral("argument inconnu « %1 ».").arg(a));
        }
    }

    // Combinations are checked after the whole line has been read, so the order of the options
    // makes no difference to them.
    if (enAttente) {
        if (envoyer || ticketDonne || commentaireDonne || !sortie.isEmpty() || !json.isEmpty())
            return mauvaiseUtilisation(
                QStringLiteral("l'option --envoyer-en-attente ne se combine avec aucune autre."));
        return envoieEnAttente();
    }
    if ((ticketDonne || commentaireDonne) && !envoyer)
        return mauvaiseUtilisation(QStringLiteral("les options --ticket et --commentaire ne servent qu'avec "
                                                  "--envoyer."));

    trace::vide(false);
    trace::installe(false);
    trace::banniere();

    // Declaration order matters: the engine and the network test both receive a pointer to the
    // configuration, and Session holds references to both. Destruction runs in reverse, so each
    // object goes before those it depends on.
    Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    UpdateManager reseau(nullptr, &configuration);
    Session session(moteur, reseau);
    // Sans fenêtre pour le dire, un poste sans le répertoire des données de Veskor (une copie du
    // programme, tout hôte Linux) a quand même son rapport HTML.
    moteur.rapport()->setFeuilleDeSecours(QLatin1String(FEUILLE_DE_SECOURS));
    // Started only after Session has made its connections, otherwise the first announcement could
    // be missed and the network test would not start.
    moteur.start();
    application.exec();
    // The loop ends on the last counted step, which can come before the engine has completely
    // finished, so this wait stands before the first read of its results.
    moteur.wait();

    QStringList lignes;
    if (reseau.majDisponible())
        lignes << QString::fromUtf8(veskor::TEXTE_MISE_A_JOUR);
    const QStringList syntheses = moteur.syntheses();
    // An available update adds a line but is not an anomaly, so both lines can appear together and
    // the exit code still depends on the syntheses alone.
    if (syntheses.isEmpty())
        lignes << QString::fromUtf8(veskor::TEXTE_AUCUNE_ANOMALIE);
    lignes << syntheses;
    // Uses the network state as well as the engine's results, so it can only be worked out once
    // the event loop has ended.
    const PremierMaillon premier = chaine::etablit(moteur, {reseau.etat(), reseau.message()});
    if (premier.rompu())
        lignes << premier.ligne();
    const Changements& changements = moteur.rapport()->changements();
    // A first diagnostic has nothing to be compared with, so its lines stand alone; otherwise they
    // are indented under a title.
    if (changements.premierDiagnostic()) {
        lignes << changements.lignes();
    } else {
        lignes << changements.titre() + QStringLiteral(" :");
        for (const QString& l : changements.lignes())
            lignes << QStringLiteral("  ") + l;
    }
    // Le résultat du test du réseau, sur sa propre ligne : il ne change ni le verdict ni le code de
    // sortie, comme dans la fenêtre, mais il n'est jamais tu.
    lignes << QStringLiteral("Test du réseau : ") + reseau.texteResultat();
    for (const QString& l : qAsConst(lignes))
        ecrit(stdout, l);

    // A relative --sortie is resolved against the current directory, so messages and file names
    // below carry full paths.
    const QDir repertoire(sortie.isEmpty() ? repertoireLog().absolutePath() : QDir(sortie).absolutePath());
    // mkpath also creates missing parents. On failure the synthesis has already been printed, and
    // code 2 replaces the anomaly code.
    if (!repertoire.exists() && !QDir().mkpath(repertoire.absolutePath())) {
        ecrit(stderr, QStringLiteral("Problème d'accès au répertoire ") + repertoire.absolutePath() +
                          QLatin1Char('.'));
        return 2;
    }
    RapportTechnique* rapport = moteur.rapport();
    // The network result has to be set before the save for the written report to be able to
    // include it.
    rapport->setReseau(reseau.texteResultat(),
                       reseau.majDisponible()
                           ? QString::fromUtf8(veskor::TEXTE_MISE_A_JOUR)
                           : QString());
    rapport->sauvegardeRapportTechnique(repertoire.absoluteFilePath(QStringLiteral("rapport.html")),
                                        repertoire);
    // A failed save ends the run here, so no JSON is written and nothing is sent.
    if (rapport->codeErreur() != 0) {
        ecrit(stderr, rapport->messageErreur());
        return 2;
    }
    if (!rapport->feuilleDeSecoursUtilisee().isEmpty()) {
        const QString avis = QStringLiteral("veskor-rapport : ") + rapport->feuilleDeSecoursUtilisee() +
                             QStringLiteral(" Le rapport est rendu avec la copie de rapportTechnique.xsl "
                                            "intégrée au programme.");
        qDebug().noquote() << avis;
        ecrit(stderr, avis);
    }
    ecrit(stdout, QStringLiteral("Rapport : ") + rapport->cheminRapportHtml());
    const QJsonObject resultatReseau =
        rapportjson::reseau(reseau.etat(), reseau.texteResultat(), reseau.majDisponible());
    if (!json.isEmpty()) {
        if (!ecritJson(json, rapportjson::texte(*rapport, resultatReseau))) {
            ecrit(stderr, QStringLiteral("Problème d'accès au fichier ") + json + QLatin1Char('.'));
            return 2;
        }
        // With "-" there is no file to name, so the confirmation line is left out.
        if (json != QLatin1String("-"))
            ecrit(stdout, QStringLiteral("JSON : ") + QFileInfo(json).absoluteFilePath());
    }
    // Settled before sending: a successful send returns this 0 or 1 unchanged, and a failed one
    // replaces it with 4.
    const int code = syntheses.isEmpty() ? 0 : 1;
    if (!envoyer)
        return code;

    // L'envoi : le rapport masqué, déposé dans la boîte d'envoi, puis parti avec ceux qui y attendaient.
    envoirapport::Demande demande;
    demande.ticket = ticket;
    demande.commentaire = commentaire;
    demande.reseau = resultatReseau;
    // The mask is built from the identity of this workstation and applied while the parcel is
    // prepared, so what is deposited and sent below is the prepared body, not the report files
    // written above.
    const envoirapport::Colis colis =
        envoirapport::prepare(*rapport, demande, masquage::Masque(masquage::Identite::duPoste()));
    BoiteEnvoi boite(repertoireLog());
    QString erreur;
    // The report is deposited before any sending, so the attempt starts from a stored copy. An
    // empty path means the deposit failed; the run then stops with 4 and the waiting reports are
    // not tried either.
    const BoiteEnvoi::Envoi envoi = boite.depose(colis.id, colis.corps, erreur);
    if (envoi.chemin.isEmpty()) {
        ecrit(stderr, erreur + QStringLiteral(" Le rapport n'a pas été envoyé."));
        return 4;
    }
    // The new report goes first and the waiting ones follow; afficheResultats matches results to
    // this list by position.
    const QList<BoiteEnvoi::Envoi> envois = QList<BoiteEnvoi::Envoi>{envoi} + boite.enAttente(envoi.id);
    Expediteur expediteur(&configuration, boite);
    // Only the new report decides the code. If it is received while an older one fails, a
    // workstation with anomalies still returns 1; if the new one fails, the result is 4.
    return afficheResultats(envois, expediteur.envoieEtAttend(envois), envoi.id) ? code : 4;
}
