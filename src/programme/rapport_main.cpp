// veskor-rapport : le diagnostic de Veskor sans fenêtre, pour les scripts du support.
#include "chainecarte.h"
#include "chemins.h"
#include "configuration.h"
#include "constantes.h"
#include "diagnosticbuilder.h"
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

const char AIDE[] =
    "Usage : veskor-rapport [--sortie <répertoire>] [--json <fichier>]\n"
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
    "  3  mauvaise utilisation\n";

// La copie de rapportTechnique.xsl compilée dans le programme (ressources/veskor-rapport.qrc).
const char FEUILLE_DE_SECOURS[] = ":/veskor-rapport/rapportTechnique.xsl";

// Avec --json -, la sortie standard ne porte que le JSON : le texte passe sur l'erreur standard.
bool g_texteSurErreur = false;

void ecrit(std::FILE* flux, const QString& texte)
{
    plateforme::ecritLigneConsole(flux == stderr || g_texteSurErreur, texte.toStdString());
}

// Un argument d'option, attaché ("--json=f") ou suivant ; "" quand il manque.
QString valeurOption(const QStringList& arguments, int& i, const QString& option)
{
    const QString& a = arguments.at(i);
    if (a != option)
        return a.mid(option.size() + 1);
    return i + 1 < arguments.size() ? arguments.at(++i) : QString();
}

bool ecritJson(const QString& chemin, const QByteArray& json)
{
    if (chemin == QLatin1String("-")) {
        QFile sortie;
        return sortie.open(stdout, QIODevice::WriteOnly) && sortie.write(json) == json.size() &&
               sortie.flush();
    }
    QSaveFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(json) == json.size() && fichier.commit();
}

int mauvaiseUtilisation(const QString& texte)
{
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
        connect(&m_moteur, &DiagnosticBuilder::addSequence, this, &Session::annonce);
        connect(&m_moteur, &DiagnosticBuilder::diagnosticInProgress, this, &Session::etape);
        connect(&m_reseau, &UpdateManager::addSequence, this, &Session::annonce);
        connect(&m_reseau, &UpdateManager::httpFinish, this, &Session::resultatReseau);
    }

private:
    void annonce(int nombre)
    {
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
        if (m_annoncees != 0 && m_faites == m_annoncees)
            QCoreApplication::quit();
    }
    void resultatReseau(int code)
    {
        qDebug() << "veskor-rapport : test du reseau" << code;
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

// Vrai quand la ligne de commande ne demande que l'aide ou la version.
bool aideOuVersion(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"-h", "--help", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    plateforme::prepareTas();
    plateforme::fixeFuseauHoraire();
    // Le démarrage de la sonde recouvre celui du programme.
    if (!aideOuVersion(argc, argv))
        sonde::lanceEnAvance();
    QCoreApplication application(argc, argv);
    // Sans fenêtre, aucun greffon de Qt ne sert : sans eux, le client HTTP ne charge pas ceux de
    // gestion du réseau, qui interrogent le bus système.
    QCoreApplication::setLibraryPaths({});

    // L'aide, la version et une mauvaise utilisation ne touchent pas à la trace du dernier diagnostic.
    QString sortie;
    QString json;
    const QStringList arguments = application.arguments().mid(1);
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
            g_texteSurErreur = json == QLatin1String("-");
        } else {
            return mauvaiseUtilisation(QStringLiteral("argument inconnu « %1 ».").arg(a));
        }
    }

    trace::vide(false);
    trace::installe(false);
    trace::banniere();

    Configuration configuration;
    DiagnosticBuilder moteur(nullptr, &configuration);
    UpdateManager reseau(nullptr, &configuration);
    Session session(moteur, reseau);
    // Sans fenêtre pour le dire, un poste sans le répertoire des données de Veskor (une copie du
    // programme, tout hôte Linux) a quand même son rapport HTML.
    moteur.rapport()->setFeuilleDeSecours(QLatin1String(FEUILLE_DE_SECOURS));
    moteur.start();
    application.exec();
    moteur.wait();

    QStringList lignes;
    if (reseau.majDisponible())
        lignes << QStringLiteral("Une mise à jour du logiciel veskor est disponible.");
    const QStringList syntheses = moteur.syntheses();
    if (syntheses.isEmpty())
        lignes << QString::fromUtf8(veskor::TEXTE_AUCUNE_ANOMALIE);
    lignes << syntheses;
    const PremierMaillon premier = chaine::etablit(moteur, {reseau.etat(), reseau.message()});
    if (premier.rompu())
        lignes << premier.ligne();
    const Changements& changements = moteur.rapport()->changements();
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

    const QDir repertoire(sortie.isEmpty() ? repertoireLog().absolutePath() : QDir(sortie).absolutePath());
    if (!repertoire.exists() && !QDir().mkpath(repertoire.absolutePath())) {
        ecrit(stderr, QStringLiteral("Problème d'accès au répertoire ") + repertoire.absolutePath() +
                          QLatin1Char('.'));
        return 2;
    }
    RapportTechnique* rapport = moteur.rapport();
    rapport->setReseau(reseau.texteResultat(),
                       reseau.majDisponible()
                           ? QStringLiteral("Une mise à jour du logiciel veskor est disponible.")
                           : QString());
    rapport->sauvegardeRapportTechnique(repertoire.absoluteFilePath(QStringLiteral("rapport.html")),
                                        repertoire);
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
    if (!json.isEmpty()) {
        const QJsonObject resultatReseau{{QStringLiteral("code"), reseau.etat()},
                                         {QStringLiteral("resultat"), reseau.texteResultat()},
                                         {QStringLiteral("miseAJourDisponible"), reseau.majDisponible()}};
        if (!ecritJson(json, rapportjson::texte(*rapport, resultatReseau))) {
            ecrit(stderr, QStringLiteral("Problème d'accès au fichier ") + json + QLatin1Char('.'));
            return 2;
        }
        if (json != QLatin1String("-"))
            ecrit(stdout, QStringLiteral("JSON : ") + QFileInfo(json).absoluteFilePath());
    }
    return syntheses.isEmpty() ? 0 : 1;
}
