// fabrique-envoi : le corps JSON d'un envoi de rapport (POST /api/v1/rapports), fait par la
// bibliothèque du rapport, pour les essais du guichet dans un navigateur et pour les mesures.
//
//   fabrique-envoi [--id UUID] [--poste P] [--ticket T] [--commentaire C] [--date ISO8601]
//                  [--anomalie PHRASE]... [--produit NOM=VERSION[=ETAT]]...
//
// Sans --produit, les produits par défaut des essais ; sans --anomalie, un rapport vert.
#include "envoisessai.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList a = QCoreApplication::arguments();
    envoisessai::Rapport r;
    bool produitsDonnes = false;
    for (int i = 1; i < a.size(); ++i) {
        const QString option = a.at(i);
        if (i + 1 >= a.size()) {
            std::fprintf(stderr, "fabrique-envoi : %s demande une valeur\n", qPrintable(option));
            return 3;
        }
        const QString valeur = a.at(++i);
        if (option == QLatin1String("--id")) {
            r.id = valeur;
        } else if (option == QLatin1String("--poste")) {
            r.poste = valeur;
        } else if (option == QLatin1String("--ticket")) {
            r.ticket = valeur;
        } else if (option == QLatin1String("--commentaire")) {
            r.commentaire = valeur;
        } else if (option == QLatin1String("--date")) {
            r.date = QDateTime::fromString(valeur, Qt::ISODate);
            if (!r.date.isValid()) {
                std::fprintf(stderr, "fabrique-envoi : date illisible %s\n", qPrintable(valeur));
                return 3;
            }
        } else if (option == QLatin1String("--anomalie")) {
            r.anomalies << valeur;
        } else if (option == QLatin1String("--produit")) {
            if (!produitsDonnes)
                r.produits.clear();
            produitsDonnes = true;
            const QStringList p = valeur.split(QLatin1Char('='));
            r.produits << envoisessai::Produit{p.value(0), p.value(1), p.value(2).toInt()};
        } else {
            std::fprintf(stderr, "fabrique-envoi : option inconnue %s\n", qPrintable(option));
            return 3;
        }
    }
    const QByteArray corps = envoisessai::corps(r);
    std::fwrite(corps.constData(), 1, static_cast<std::size_t>(corps.size()), stdout);
    return 0;
}
