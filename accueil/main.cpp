// veskor-accueil : le service d'accueil des rapports de Veskor, pour le support.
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
#include <pthread.h>
#include <thread>

namespace {

const char AIDE[] =
    "Usage : veskor-accueil --config <fichier> [commande]\n"
    "\n"
    "Le service d'accueil des rapports de Veskor : il reçoit en HTTPS les rapports que les postes\n"
    "envoient (POST /api/v1/rapports) et les garde dans PostgreSQL. Il crée ses tables dans une base\n"
    "vide et met à jour celles d'une version précédente.\n"
    "\n"
    "Commandes :\n"
    "  (aucune)                sert les requêtes jusqu'à SIGTERM ou SIGINT ; écrit une ligne par\n"
    "                          requête sur la sortie standard\n"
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
    "  3  mauvaise utilisation\n";

void ecrit(std::FILE* flux, const QString& texte)
{
    std::fputs((texte + QLatin1Char('\n')).toUtf8().constData(), flux);
    std::fflush(flux);
}

int mauvaiseUtilisation(const QString& texte)
{
    ecrit(stderr,
          QStringLiteral("veskor-accueil : ") + texte + QStringLiteral(" Voir veskor-accueil --help."));
    return 3;
}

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
    std::signal(SIGPIPE, SIG_IGN);

    ServiceAccueil service(configuration, base);
    const QString e = service.ecoute();
    if (!e.isEmpty())
        return echec(e);
    std::thread attente([&service, signaux] {
        int signal = 0;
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
    const bool ok = service.sert();
    pthread_kill(attente.native_handle(), SIGTERM);
    attente.join();
    if (!ok)
        return echec(QStringLiteral("le serveur s'est arrêté sur une erreur."));
    journal::message("arrêté");
    return 0;
}

int conservation(const ConfigurationAccueil& configuration, Base& base)
{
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

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // Le rendu du rapport écrit sa trace par qDebug : elle n'a pas sa place dans le journal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString fichier;
    QStringList commande;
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
    const QString nom = commande.value(0);
    if (!(commande.isEmpty() || (nom == QLatin1String("conservation-applique") && commande.size() == 1)))
        return mauvaiseUtilisation(
            QStringLiteral("commande inconnue ou incomplète : %1.").arg(commande.join(' ')));

    ConfigurationAccueil configuration;
    const QString e = configuration.lit(fichier);
    if (!e.isEmpty())
        return echec(e);
    if (sodium_init() < 0)
        return echec(QStringLiteral("libsodium ne s'initialise pas."));
    // Une base qui ne répond pas (hôte injoignable) ne bloque pas une connexion plus de dix secondes.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT"))
        qputenv("PGCONNECT_TIMEOUT", "10");

    Base base(configuration.connexion.toStdString(), ServiceAccueil::nombreFils());
    int version = 0;
    const Base::Resultat migration = base.migre(&version);
    if (!migration.fait())
        return echec(
            migration.issue == Base::Issue::Injoignable
                ? QStringLiteral("[BASE] connexion : la base ne répond pas (%1).").arg(migration.message)
                : QStringLiteral("migration du schéma impossible : %1").arg(migration.message));

    if (nom == QLatin1String("conservation-applique"))
        return conservation(configuration, base);
    return sert(configuration, base, version);
}
