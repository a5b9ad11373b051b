/*
 * Drives a disposable report service by running a bash script with a subcommand, waiting for it to
 * end and reading what it prints. The first start fills in the address, authority, configuration,
 * connection and key from the script's output. Later commands pass the same temporary directory,
 * which ties them to that start. VESKOR_SOURCES and VESKOR_CONSTRUCTION must be set in the
 * environment, since the script and the service binary are located through them.
 */
#include "pairaccueil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>

PairAccueil::PairAccueil() : m_repertoire(QDir::temp().filePath(QStringLiteral("veskor-accueil-XXXXXX")))
{
    // VESKOR_ACCUEIL_GARDE=1 garde le répertoire de l'essai (journaux du service, configuration).
    m_repertoire.setAutoRemove(qEnvironmentVariableIntValue("VESKOR_ACCUEIL_GARDE") == 0);
}

PairAccueil::~PairAccueil()
{
    // This runs before the members are destroyed, so the temporary directory still exists while
    // the script stops what runs in it.
    if (m_demarre) {
        QString sortie;
        lance({QStringLiteral("arrete"), repertoire()}, sortie);
    }
}

QString PairAccueil::script()
{
    return QDir(qEnvironmentVariable("VESKOR_SOURCES")).filePath(QStringLiteral("scripts/accueil-essai.sh"));
}

QString PairAccueil::programme() const
{
    return QDir(qEnvironmentVariable("VESKOR_CONSTRUCTION"))
        .filePath(QStringLiteral("accueil/veskor-accueil"));
}

int PairAccueil::lanceProgramme(const QStringList& arguments, const QByteArray& entree, QString* sortie,
                                QString* erreurs) const
{
    QProcess p;
    p.start(programme(), arguments);
    p.write(entree);
    // Closing the channel gives the program an end of file once the input is delivered. Without
    // it, a program that reads its input to the end would wait until the time limit.
    p.closeWriteChannel();
    // Also false when the program could not be started, so that case gives -1 as well. The second
    // wait lets the killed process end before p is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (sortie)
        *sortie = QString::fromUtf8(p.readAllStandardOutput());
    if (erreurs)
        *erreurs = QString::fromUtf8(p.readAllStandardError());
    // After a crash the exit code means nothing, hence -1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool PairAccueil::lance(const QStringList& arguments, QString& sortie, QString* erreurs, int delaiMs)
{
    QProcess p;
    p.start(QStringLiteral("bash"), QStringList{script()} + arguments);
    const bool fini = p.waitForFinished(delaiMs);
    // Both channels are read before the time limit is acted on, so the caller gets what a script
    // that hung had already printed.
    sortie = QString::fromUtf8(p.readAllStandardOutput());
    const QString e = QString::fromUtf8(p.readAllStandardError());
    if (erreurs)
        *erreurs = e;
    if (!fini) {
        p.kill();
        p.waitForFinished();
    }
    // Success needs all three: finished in time, no crash, and exit code 0.
    return fini && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

namespace {

// Empty or zero settings are left out so that the script's own defaults apply, while the rate is
// passed in all cases: default Options give just "--debit 1000".
QStringList optionsService(const PairAccueil::Options& o)
{
    QStringList a;
    if (!o.cle.isEmpty())
        a << QStringLiteral("--cle") << o.cle;
    a << QStringLiteral("--debit") << QString::number(o.debit);
    if (o.taille > 0)
        a << QStringLiteral("--taille") << QString::number(o.taille);
    if (!o.base.isEmpty())
        a << QStringLiteral("--base") << o.base;
    return a;
}

} // namespace

QString PairAccueil::demarre(const Options& options)
{
    if (!m_repertoire.isValid())
        return QStringLiteral("répertoire temporaire impossible");
    QStringList arguments{QStringLiteral("demarre"), repertoire(), QStringLiteral("--construction"),
                          qEnvironmentVariable("VESKOR_CONSTRUCTION")};
    // The base applies to added instances, so it is cleared on a copy and no --base reaches the
    // first start.
    Options o = options;
    o.base.clear();
    arguments << optionsService(o);
    if (options.durable)
        arguments << QStringLiteral("--durable");
    if (options.sansService)
        arguments << QStringLiteral("--sans-service");
    QString sortie, erreurs;
    // Set before the launch so that the destructor also stops whatever a failed start left
    // running.
    m_demarre = true;
    if (!lance(arguments, sortie, &erreurs))
        return QStringLiteral("accueil-essai.sh demarre : ") + erreurs.trimmed();
    for (const QString& ligne : sortie.split(QLatin1Char('\n'))) {
        const QString cle = ligne.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first '=', because a value may contain others:
        // "VESKOR_ACCUEIL_BASE=host=h port=5" gives "host=h port=5". Lines with other keys are
        // ignored.
        const QString valeur = ligne.section(QLatin1Char('='), 1);
        if (cle == QLatin1String("VESKOR_ACCUEIL_URL"))
            m_url = QUrl(valeur);
        else if (cle == QLatin1String("VESKOR_ACCUEIL_AC"))
            m_autorite = valeur;
        else if (cle == QLatin1String("VESKOR_ACCUEIL_CONFIG"))
            m_configuration = valeur;
        else if (cle == QLatin1String("VESKOR_ACCUEIL_BASE"))
            m_connexion = valeur;
        else if (cle == QLatin1String("VESKOR_ACCUEIL_CLE"))
            m_cle = valeur;
    }
    // The connection is required in both modes, the address only when a service was requested.
    if (m_connexion.isEmpty() || (!options.sansService && !m_url.isValid()))
        return QStringLiteral("accueil-essai.sh demarre n'a pas dit où est le service : ") + sortie;
    return QString();
}

QUrl PairAccueil::demarreService(const QString& nom, const Options& options, QString& raison)
{
    QString sortie;
    if (!lance(QStringList{QStringLiteral("service"), repertoire(), nom} + optionsService(options), sortie,
               &raison))
        return QUrl();
    for (const QString& ligne : sortie.split(QLatin1Char('\n'))) {
        if (ligne.startsWith(QLatin1String("URL=")))
            return QUrl(ligne.mid(4));
    }
    // The script succeeded but printed no URL= line, so its whole output serves as the reason.
    raison = sortie;
    return QUrl();
}

void PairAccueil::arreteService(const QString& nom)
{
    QString sortie;
    lance({QStringLiteral("arrete-service"), repertoire(), nom}, sortie);
}

QString PairAccueil::journal(const QString& nom) const
{
    QFile f(QDir(repertoire()).filePath(nom + QStringLiteral(".journal")));
    // A journal that cannot be opened and an empty one both give an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool PairAccueil::arreteBase()
{
    QString sortie;
    return lance({QStringLiteral("base"), repertoire(), QStringLiteral("arrete")}, sortie);
}

bool PairAccueil::demarreBase()
{
    QString sortie;
    return lance({QStringLiteral("base"), repertoire(), QStringLiteral("demarre")}, sortie);
}

QStringList PairAccueil::sql(const QString& requete, bool* ok, const QString& base)
{
    QString sortie, erreurs;
    QStringList arguments{QStringLiteral("sql"), repertoire(), requete};
    if (!base.isEmpty())
        arguments << base;
    const bool fait = lance(arguments, sortie, &erreurs);
    if (ok)
        *ok = fait;
    if (!fait)
        qWarning().noquote() << "psql :" << erreurs.trimmed();
    // Output ends with a newline, so split leaves one empty element at the end: "3\n" gives "3"
    // and "". Just that one is removed, which keeps a last row whose value is empty and turns
    // empty output into an empty list.
    QStringList lignes = sortie.split(QLatin1Char('\n'));
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    return lignes;
}

qint64 PairAccueil::nombre(const QString& requete, const QString& base)
{
    bool ok = false;
    const QStringList lignes = sql(requete, &ok, base);
    if (!ok || lignes.isEmpty())
        return -1;
    // "12|abc" gives 12. A first column that is not a whole number, such as an SQL null printed as
    // nothing, gives -1 through ok.
    const qint64 n = lignes.first().section(QLatin1Char('|'), 0, 0).toLongLong(&ok);
    return ok ? n : -1;
}
