// Décomposition d'un diagnostic sans fenêtre, comme veskor-rapport le fait, sur le poste courant
// (celui que désignent les variables d'environnement) : la durée de chaque étape, mesurée dans le
// processus, en millisecondes. `fois` diagnostics complets ; chaque ligne donne la médiane.
//   mesure_etapes [fois]
// Le rendu est aussi décomposé : la transformation de rapport.xml par rapportTechnique.xsl, seule,
// par le moteur que le programme prend pour elle (libxslt pour une feuille XSLT 1.0, QXmlQuery pour
// une feuille 2.0, alors compilée d'avance pendant le diagnostic, compilation et transformation
// mesurées à part).
#include "chemins.h"
#include "configuration.h"
#include "diagnosticbuilder.h"
#include "rapporttechnique.h"
#include "trace.h"
#include "updatemanager.h"
#include "xslt1.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCodec>
#include <QXmlNamePool>
#include <QXmlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs complete diagnostics one after another in this process and prints the median duration of
// each stage. A pass builds a fresh engine and network manager, lets the engine work in its own
// thread while the main event loop handles the network test, then renders the report and times the
// XSLT transformation separately. The passes share one Mesures, where durations gather under their
// label. This table is matched by position to the engine's progress signals, so its order must
// follow theirs.
const char* const ETAPES[] = {"Zerna (avec la création des logiciels)",
                              "Korvel (dont l'échange TLS)",
                              "Tessaro",
                              "MRQ",
                              "MRQ 1.40.9",
                              "MRQ 1.40.10",
                              "ports COM",
                              "lecteurs série",
                              "lecteurs PC/SC",
                              "cartes",
                              "installeurs et navigateurs",
                              "système et remplissage du rapport"};

double ms(const QElapsedTimer& c)
{
    return static_cast<double>(c.nsecsElapsed()) / 1e6;
}

// The map would sort the labels alphabetically; ordre keeps them in order of first appearance,
// which is the order printed.
struct Mesures {
    std::vector<std::string> ordre;
    std::map<std::string, std::vector<double>> durees;
    void ajoute(const std::string& nom, double d)
    {
        // Test before inserting: durees[nom] creates the entry, and the label would then never
        // reach ordre.
        if (durees.find(nom) == durees.end())
            ordre.push_back(nom);
        durees[nom].push_back(d);
    }
};

// Takes a copy, so sorting leaves the recorded samples alone. The vector must not be empty. An
// even count gives the upper of the two middle values: with 4 samples, index 2, the third.
double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void unDiagnostic(Mesures& m, const Configuration& configuration)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer c;
    c.start();
    DiagnosticBuilder moteur(nullptr, &configuration);
    moteur.rapport()->setFeuilleDeSecours(QStringLiteral(":/veskor-rapport/rapportTechnique.xsl"));
    m.ajoute("création du moteur", ms(c));
    c.restart();
    UpdateManager reseau(nullptr, &configuration);
    m.ajoute("création du gestionnaire de mise à jour", ms(c));

    // Les étapes sont datées dans le fil du moteur, à leur annonce.
    std::vector<double> fins;
    QElapsedTimer depart;
    // The direct connection runs the lambda in the emitting thread instead of queueing it for the
    // main loop, which would add waiting time. The engine thread thus fills fins without a lock,
    // which holds because fins is read only after wait().
    QObject::connect(
        &moteur, &DiagnosticBuilder::diagnosticInProgress, &moteur, [&] { fins.push_back(ms(depart)); },
        Qt::DirectConnection);
    // Negative means not reached yet; the handler of the engine's end relies on it to know whether
    // the network result has arrived.
    double debutReseau = -1;
    double finReseau = -1;
    // With reseau as context, the lambda runs in the main thread, so m is never modified from the
    // engine thread.
    QObject::connect(&moteur, &DiagnosticBuilder::addSequence, &reseau, [&] {
        debutReseau = ms(depart);
        QElapsedTimer r;
        r.start();
        reseau.diagnosticReseau();
        m.ajoute("lancement du test du réseau (fil principal)", ms(r));
        r.restart();
        moteur.rapport()->prepareFeuille();
        m.ajoute("compilation d'avance de la feuille (fil principal)", ms(r));
    });
    // The engine and the network test may end in either order. Each handler checks that the other
    // side is done, so the later one leaves the event loop.
    QObject::connect(&reseau, &UpdateManager::httpFinish, &reseau, [&] {
        finReseau = ms(depart);
        if (moteur.isFinished())
            QCoreApplication::quit();
    });
    QObject::connect(&moteur, &QThread::finished, &reseau, [&] {
        if (finReseau >= 0)
            QCoreApplication::quit();
    });
    // Must be running before the engine starts, since the engine thread reads it at each
    // announcement.
    depart.start();
    moteur.start();
    QCoreApplication::exec();
    moteur.wait();
    const double finMoteur = ms(depart);
    double precedente = 0;
    // A signal closes a stage, whose duration is the gap since the previous signal: signals at
    // 120, 200 and 450 ms give 120, 80 and 250. Signals beyond the last label are ignored.
    for (std::size_t i = 0; i < fins.size() && i < std::size(ETAPES); ++i) {
        m.ajoute(std::string("étape ") + std::to_string(i + 1) + " : " + ETAPES[i], fins[i] - precedente);
        precedente = fins[i];
    }
    m.ajoute("diagnostic complet (fil du moteur)", finMoteur);
    m.ajoute("test du réseau (du lancement au résultat)", finReseau - debutReseau);

    c.restart();
    RapportTechnique* rapport = moteur.rapport();
    const QString html = repertoireTemp().absoluteFilePath(QStringLiteral("mesure-etapes.html"));
    rapport->sauvegardeRapportTechnique(html, repertoireTemp());
    m.ajoute("rendu (feuille compilée d'avance), rapport.xml et rapport.html", ms(c));

    // Le rendu décomposé, sur le même document et la même feuille, sans préparation.
    bool trouve = false;
    const QDir donnees = repertoireDonneesProgramme(&trouve);
    QFile feuilleXsl(trouve ? donnees.absoluteFilePath(QStringLiteral("rapportTechnique.xsl"))
                            : QStringLiteral(":/veskor-rapport/rapportTechnique.xsl"));
    // A file that failed to open is still closed, so it can be pointed at the embedded stylesheet;
    // the next condition then opens it.
    if (!feuilleXsl.open(QIODevice::ReadOnly))
        feuilleXsl.setFileName(QStringLiteral(":/veskor-rapport/rapportTechnique.xsl"));
    if (feuilleXsl.isOpen() || feuilleXsl.open(QIODevice::ReadOnly)) {
        const QString feuille = QTextCodec::codecForName("ISO-8859-1")->toUnicode(feuilleXsl.readAll());
        QBuffer focus;
        focus.setData(QTextCodec::codecForName("ISO-8859-1")->fromUnicode(rapport->texteXml()));
        focus.open(QIODevice::ReadOnly);
        // This branch returns early so that the Qt engine is not timed as well; it must therefore
        // record the total itself.
        if (xslt1::disponible() && xslt1::versionFeuille(feuille) == QLatin1String("1.0")) {
            c.restart();
            QString sortie;
            xslt1::transforme(feuille, focus.data(), {}, &sortie);
            m.ajoute("  XSLT (libxslt) : lecture, compilation et transformation", ms(c));
            m.ajoute("total (moteur, réseau, rendu)", ms(total));
            return;
        }
        c.restart();
        QXmlNamePool noms;
        QXmlQuery requete(QXmlQuery::XSLT20, noms);
        // The document is set before the stylesheet is compiled, so the compilation figure counts
        // both.
        requete.setFocus(&focus);
        requete.setQuery(feuille, QUrl());
        const bool valide = requete.isValid();
        m.ajoute("  XSLT : compilation de la feuille", ms(c));
        c.restart();
        QString sortie;
        if (valide)
            requete.evaluateTo(&sortie);
        m.ajoute("  XSLT : transformation", ms(c));
    }
    m.ajoute("total (moteur, réseau, rendu)", ms(total));
}

} // namespace

int main(int argc, char* argv[])
{
    trace::vide(false);
    trace::installe(false);
    QCoreApplication application(argc, argv);
    QCoreApplication::setLibraryPaths({});
    // Text that is not a number reads as 0 and is raised to 1, so mediane always has a sample.
    const int fois = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    Configuration configuration;
    Mesures m;
    for (int i = 0; i < fois; ++i)
        unDiagnostic(m, configuration);
    for (const std::string& nom : m.ordre)
        std::printf("  %-62s %7.1f ms\n", nom.c_str(), mediane(m.durees[nom]));
    return 0;
}
