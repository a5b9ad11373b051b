// veskor-accueil : le service d'accueil des rapports de Veskor, pour le support.
#include "acces.h"
#include "base.h"
#include "configuration.h"
#include "constantes.h"
#include "depot.h"
#include "journal.h"
#include "serveur.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The exit codes listed at the end are the ones mauvaiseUtilisation (3) and echec (1) return;
// change them together. The command names are compared as literals in main and comptes.
const char AIDE[] =
    "Usage : veskor-accueil --config <fichier> [commande]\n"
    "\n"
    "Le service d'accueil des rapports de Veskor : il reçoit en HTTPS les rapports que les postes\n"
    "envoient (POST /api/v1/rapports), les garde dans PostgreSQL et les montre au support après\n"
    "connexion : derniers rapports et recherche (/), un rapport (/rapports/<reçu>), l'historique d'un\n"
    "poste (/postes/<identifiant>), la flotte (/flotte) ; la même recherche en JSON pour les outils\n"
    "(GET /api/v1/rapports). Il crée ses tables dans une base vide et met à jour celles d'une version\n"
    "précédente.\n"
    "\n"
    "Commandes :\n"
    "  (aucune)                sert les requêtes jusqu'à SIGTERM ou SIGINT ; écrit une ligne par\n"
    "                          requête sur la sortie standard\n"
    "  compte-ajoute NOM       crée le compte NOM du guichet, ou remplace son mot de passe (et ferme\n"
    "                          ses sessions) ; le mot de passe est lu sur l'entrée standard\n"
    "                          (12 caractères au moins)\n"
    "  compte-retire NOM       retire le compte NOM et ses sessions\n"
    "  jeton-ajoute NOM        écrit sur la sortie standard un jeton pour l'API de recherche\n"
    "                          (Authorization: Bearer <jeton>), nommé NOM ; il n'est plus affiché\n"
    "  jeton-retire NOM        retire les jetons nommés NOM\n"
    "  conservation-applique   retire les rapports reçus il y a plus de [CONSERVATION] mois mois\n"
    "\n"
    "Options :\n"
    "  --config <fichier>      le fichier de configuration (voir accueil.ini.exemple) :\n"
    "                          [BASE] connexion ; [HTTPS] adresse, port, certificat, cle ;\n"
    "                          [LIMITES] tailleMax, debitParMinute ; [ENVOI] cle ;\n"
    "                          [CONSERVATION] mois\n"
    "  --version               affiche la version\n"
    "  -h, --help              affiche cette aide\n"
    "\n"
    "Codes de sortie :\n"
    "  0  fait (service arrêté par un signal)\n"
    "  1  configuration fausse, base injoignable ou écoute impossible (la phrase le dit)\n"
    "  3  mauvaise utilisation (dont un nom ou un mot de passe qui ne convient pas)\n";

// Adds the final newline itself and flushes at once, so the text is out even when the stream is a
// pipe or a file.
void ecrit(std::FILE* flux, const QString& texte)
{
    std::fputs((texte + QLatin1Char('\n')).toUtf8().constData(), flux);
    std::fflush(flux);
}

// For errors in the command line, a name or a password: the phrase goes to stderr with a pointer
// to --help, and the returned 3 becomes the exit code.
int mauvaiseUtilisation(const QString& texte)
{
    ecrit(stderr,
          QStringLiteral("veskor-accueil : ") + texte + QStringLiteral(" Voir veskor-accueil --help."));
    return 3;
}

// For failures met while doing the work; returns 1 so that callers can write "return echec(...)".
int echec(const QString& texte)
{
    ecrit(stderr, QStringLiteral("veskor-accueil : ") + texte);
    return 1;
}

QString adresseAffichee(const QString& adresse)
{
    return adresse.contains(QLatin1Char(':')) ? QLatin1Char('[') + adresse + QLatin1Char(']') : adresse;
}

// Sert jusqu'à SIGTERM, SIGINT ou SIGHUP, attendus par un fil à part.
int sert(const ConfigurationAccueil& configuration, Base& base, int versionSchema)
{
    sigset_t signaux;
    sigemptyset(&signaux);
    sigaddset(&signaux, SIGTERM);
    sigaddset(&signaux, SIGINT);
    sigaddset(&signaux, SIGHUP);
    // Bloqués avant de créer les fils du serveur, qui en héritent : seul le fil des signaux les reçoit.
    pthread_sigmask(SIG_BLOCK, &signaux, nullptr);
    // Writing to a connection the peer has closed then gives an error on that write instead of
    // ending the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    ServiceAccueil service(configuration, base);
    // Listening starts before the signal thread exists, so the early return on failure leaves no
    // joinable std::thread, whose destructor would end the program.
    const QString e = service.ecoute();
    if (!e.isEmpty())
        return echec(e);
    // The service is captured by reference: it must outlive this thread, which the join below
    // ensures. The signal set is copied.
    std::thread attente([&service, signaux] {
        int signal = 0;
        // The signals stay blocked and sigwait takes them synchronously, so what follows runs in
        // an ordinary thread and may lock or allocate, which a signal handler could not do.
        sigwait(&signaux, &signal);
        journal::message("arrêt demandé (signal " + std::to_string(signal) + ")");
        service.arrete();
    });
    journal::message(QStringLiteral("veskor-accueil %1 : base au schéma %2, écoute sur https://%3:%4")
                         .arg(QLatin1String(veskor::VERSION_PROGRAMME))
                         .arg(versionSchema)
                         .arg(adresseAffichee(configuration.adresse))
                         .arg(service.port())
                         .toStdString());
    // Holds the main thread until the server stops; the result tells a requested stop from an
    // error.
    const bool ok = service.sert();
    // If the server stopped by itself, the thread is still in sigwait and join would never return;
    // this SIGTERM wakes it. If it has already had its signal, this one stays blocked and changes
    // nothing.
    pthread_kill(attente.native_handle(), SIGTERM);
    attente.join();
    if (!ok)
        return echec(QStringLiteral("le serveur s'est arrêté sur une erreur."));
    journal::message("arrêté");
    return 0;
}

// Une ligne de l'entrée standard, sans écho quand c'est un terminal.
QString litMotDePasse(const QString& invite)
{
    // With a pipe or a file there is no prompt and no terminal setting to touch: the line is
    // simply read.
    const bool terminal = isatty(STDIN_FILENO);
    termios avant{};
    if (terminal) {
        // The prompt goes to stderr, which leaves stdout to the result of the command.
        std::fputs(invite.toUtf8().constData(), stderr);
        std::fflush(stderr);
        // The settings are kept whole, to be put back after reading; only ECHO is cleared in the
        // copy, so line editing goes on working.
        tcgetattr(STDIN_FILENO, &avant);
        termios sansEcho = avant;
        sansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &sansEcho);
    }
    std::string ligne;
    // At end of input the line stays empty, and motDePasseInvalide then refuses it as too short.
    std::getline(std::cin, ligne);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &avant);
        // The Enter key was not echoed either, so the cursor is moved to the next line here.
        std::fputc('\n', stderr);
    }
    // A line ending in CR LF would otherwise leave the CR inside the password.
    if (!ligne.empty() && ligne.back() == '\r')
        ligne.pop_back();
    return QString::fromStdString(ligne);
}

// Runs one of the four commands that take a name. The name is checked first, for accounts and
// tokens alike, so a bad one is refused before any query or password prompt. Database errors and
// names not found give 1, bad input gives 3.
int comptes(const QString& commande, const QString& nom, Base& base)
{
    const QString faute = Acces::nomInvalide(nom);
    if (!faute.isEmpty())
        return mauvaiseUtilisation(faute);
    Acces acces(base);
    if (commande == QLatin1String("compte-ajoute")) {
        const QString motDePasse = litMotDePasse(QStringLiteral("Mot de passe de %1 : ").arg(nom));
        const QString refus = Acces::motDePasseInvalide(motDePasse);
        if (!refus.isEmpty())
            return mauvaiseUtilisation(refus);
        // The second entry guards against a typing slip nobody could see, so it is asked only on a
        // terminal; piped input needs a single line.
        if (isatty(STDIN_FILENO) && litMotDePasse(QStringLiteral("Encore une fois : ")) != motDePasse)
            return mauvaiseUtilisation(QStringLiteral("Les deux mots de passe diffèrent."));
        // Set by ajouteCompte, and read only after fait() has confirmed the transaction.
        bool remplace = false;
        const Base::Resultat r = acces.ajouteCompte(nom, motDePasse, remplace);
        if (!r.fait())
            return echec(QStringLiteral("compte non enregistré : ") + r.message);
        ecrit(stdout,
              remplace
                  ? QStringLiteral("Mot de passe du compte %1 remplacé ; ses sessions sont fermées.").arg(nom)
                  : QStringLiteral("Compte %1 créé.").arg(nom));
        return 0;
    }
    if (commande == QLatin1String("compte-retire")) {
        bool trouve = false;
        const Base::Resultat r = acces.retireCompte(nom, trouve);
        if (!r.fait())
            return echec(QStringLiteral("compte non retiré : ") + r.message);
        // Removing nothing counts as a failure, so a script notices a misspelt name.
        if (!trouve)
            return echec(QStringLiteral("aucun compte %1.").arg(nom));
        ecrit(stdout, QStringLiteral("Compte %1 retiré.").arg(nom));
        return 0;
    }
    if (commande == QLatin1String("jeton-ajoute")) {
        QString jeton;
        const Base::Resultat r = acces.ajouteJeton(nom, jeton);
        if (!r.fait())
            return echec(QStringLiteral("jeton non enregistré : ") + r.message);
        // Only the token goes to stdout and the notice goes to stderr: "jeton-ajoute outil >
        // fichier" stores the token and nothing else.
        ecrit(stdout, jeton);
        ecrit(stderr, QStringLiteral("Jeton %1 créé : à garder, il ne sera plus affiché.").arg(nom));
        return 0;
    }
    // What remains is jeton-retire, since main lets only the four names through. A fifth command
    // added to avecNom needs its own branch above, or it would remove tokens.
    qint64 retires = 0;
    const Base::Resultat r = acces.retireJetons(nom, retires);
    if (!r.fait())
        return echec(QStringLiteral("jetons non retirés : ") + r.message);
    if (retires == 0)
        return echec(QStringLiteral("aucun jeton %1.").arg(nom));
    ecrit(stdout, QStringLiteral("%1 jeton(s) %2 retiré(s).").arg(retires).arg(nom));
    return 0;
}

// Applies the retention period once and exits; the period comes from the configuration, not from
// the command line.
int conservation(const ConfigurationAccueil& configuration, Base& base)
{
    // Zero means no limit, not "older than zero months": it must return before the depot is asked
    // to remove anything.
    if (configuration.moisConservation == 0) {
        ecrit(stdout, QStringLiteral("[CONSERVATION] mois vaut 0 : les rapports sont gardés sans limite."));
        return 0;
    }
    Depot depot(base);
    qint64 retires = 0;
    const Base::Resultat r = depot.appliqueConservation(configuration.moisConservation, retires);
    if (!r.fait())
        return echec(QStringLiteral("conservation non appliquée : ") + r.message);
    ecrit(stdout, QStringLiteral("%1 rapport(s) reçu(s) il y a plus de %2 mois retiré(s).")
                      .arg(retires)
                      .arg(configuration.moisConservation));
    return 0;
}

} // namespace

// Options are read first, then the configuration, libsodium and the schema are made ready in that
// order, and only then is the command run. Each step returns its exit code at the first failure,
// so bad usage is reported before the configuration or the database is touched.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Le rendu du rapport écrit sa trace par qDebug : elle n'a pas sa place dans le journal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString fichier;
    QStringList commande;
    // Options and command words may come in any order; words without a dash gather in commande.
    // Help and version return as soon as they are met, without needing --config.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(AIDE, stdout);
            return 0;
        }
        if (a == QLatin1String("--version")) {
            ecrit(stdout, QStringLiteral("veskor-accueil %1").arg(QLatin1String(veskor::VERSION_PROGRAMME)));
            return 0;
        }
        if (a == QLatin1String("--config") || a.startsWith(QLatin1String("--config="))) {
            // Both forms are accepted: "--config x" takes the next argument and moves i past it,
            // "--config=x" drops the first 9 characters. A missing value gives an empty string,
            // refused just below.
            fichier = a == QLatin1String("--config")
                          ? (i + 1 < arguments.size() ? arguments.at(++i) : QString())
                          : a.mid(9);
            if (fichier.isEmpty())
                return mauvaiseUtilisation(QStringLiteral("--config demande un fichier."));
            continue;
        }
        if (a.startsWith(QLatin1Char('-')))
            return mauvaiseUtilisation(QStringLiteral("option inconnue : %1.").arg(a));
        commande << a;
    }
    if (fichier.isEmpty())
        return mauvaiseUtilisation(QStringLiteral("--config <fichier> manque."));
    // Empty when no command was given; it then matches none of the names below and execution
    // reaches sert.
    const QString nom = commande.value(0);
    const QStringList avecNom{QStringLiteral("compte-ajoute"), QStringLiteral("compte-retire"),
                              QStringLiteral("jeton-ajoute"), QStringLiteral("jeton-retire")};
    // Accepts no word at all, conservation-applique alone, or one of the four names with exactly
    // one argument; "compte-ajoute" without a name is refused here, which makes commande.at(1)
    // valid further down.
    if (!(commande.isEmpty() || (nom == QLatin1String("conservation-applique") && commande.size() == 1) ||
          (avecNom.contains(nom) && commande.size() == 2)))
        return mauvaiseUtilisation(
            QStringLiteral("commande inconnue ou incomplète : %1.").arg(commande.join(' ')));

    ConfigurationAccueil configuration;
    const QString e = configuration.lit(fichier);
    if (!e.isEmpty())
        return echec(e);
    // Must come before the password and token functions are used. A positive result means the
    // library was already initialised, so only a negative one is an error.
    if (sodium_init() < 0)
        return echec(QStringLiteral("libsodium ne s'initialise pas."));
    // Une base qui ne répond pas (hôte injoignable) ne bloque pas une connexion plus de dix secondes.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT"))
        qputenv("PGCONNECT_TIMEOUT", "10");

    // The pool may hold as many connections as the service has threads. It comes after
    // PGCONNECT_TIMEOUT is set, because libpq reads that variable when it connects.
    Base base(configuration.connexion.toStdString(), ServiceAccueil::nombreFils());
    int version = 0;
    // Every command goes through the migration, so the tables exist before Acces or Depot works on
    // them.
    const Base::Resultat migration = base.migre(&version);
    if (!migration.fait())
        return echec(
            migration.issue == Base::Issue::Injoignable
                ? QStringLiteral("[BASE] connexion : la base ne répond pas (%1).").arg(migration.message)
                : QStringLiteral("migration du schéma impossible : %1").arg(migration.message));

    if (nom == QLatin1String("conservation-applique"))
        return conservation(configuration, base);
    if (avecNom.contains(nom))
        return comptes(nom, commande.at(1), base);
    return sert(configuration, base, version);
}
