/*
 * Loads one library of the suite, calls its initialisation entry point, and carries the
 * component's fields through a data stream so that the check can run on another object in the
 * probe. An empty product version stands for the default installation: it selects both the bare
 * file name and the _InitLIB form, while any other version selects a path and _InitLIB2. The
 * derived classes call charge() first, then initialise(), which turns a missing symbol or a
 * non-zero status into a state and a message.
 */
#include "composantnk.h"

#include "composantnka.h"
#include "composantnkb.h"
#include "composantnkc.h"
#include "interfacenk.h"
#include "plateforme.h"

#include <QDebug>
#include <QFile>

ComposantNK::ComposantNK(const QString& nom, const QString& fichier, const QDir& repertoire,
                         const QString& versionProduit, const QString& cheminConfiguration)
    : Composant(nom, fichier, repertoire), m_versionProduit(versionProduit),
      m_cheminConfiguration(cheminConfiguration)
{
}

QString ComposantNK::cheminBibliotheque() const
{
    if (m_versionProduit.isEmpty())
        return fichier();
    return repertoire().filePath(fichier());
}

QString ComposantNK::fichierConfiguration() const
{
    return m_cheminConfiguration + QStringLiteral("/halvorn.ini");
}

void ComposantNK::ecritEtat(QDataStream& flux) const
{
    // The base part goes first, and litEtat() reads in this same order; a field added on one side
    // only would shift everything after it.
    Composant::ecritEtat(flux);
    flux << m_versionProduit << m_cheminConfiguration;
}

void ComposantNK::litEtat(QDataStream& flux)
{
    Composant::litEtat(flux);
    flux >> m_versionProduit >> m_cheminConfiguration;
}

namespace {

// Le traitement d'une des trois bibliothèques dans la sonde : un composant neuf, chargé et
// déchargé par sa vérification.
template <class C> sonde::Verification traitementNK(const char* nom)
{
    return {QLatin1String(nom), [](sonde::Objets&, QDataStream& entree, QDataStream& sortie) {
                // The empty arguments are placeholders: litEtat() must fill the component before
                // the check, because the version decides which entry point is called.
                C c{QString(), QString(), QDir(), QString(), QString()};
                c.litEtat(entree);
                // The direct variant is needed here, since executeDiagnostic() would hand the work
                // to the probe again.
                c.executeDiagnosticIci();
                c.ecritEtat(sortie);
            }};
}

} // namespace

QList<sonde::Verification> ComposantNK::verificationsSonde()
{
    // Each name must equal the one its class passes to executeDansLaSonde().
    return {traitementNK<ComposantNKA>("mrq.nka"), traitementNK<ComposantNKB>("mrq.nkb"),
            traitementNK<ComposantNKC>("mrq.nkc")};
}

void ComposantNK::charge(plateforme::Bibliotheque& bibliotheque, const QString& chemin) const
{
    if (!bibliotheque.charge(chemin.toStdString()))
        qDebug().noquote() << "Chargement impossible :" << QString::fromStdString(bibliotheque.erreur());
}

bool ComposantNK::initialise(const plateforme::Bibliotheque& bibliotheque, const char* prefixe,
                             bool traceAvantInitLIB, bool pointFinalInitLIB)
{
    if (m_versionProduit.isEmpty()) {
        const QString nom = QString::fromLatin1(prefixe) + QStringLiteral("_InitLIB");
        const auto initLIB =
            reinterpret_cast<FonctionInitLIB>(bibliotheque.symbole(nom.toLatin1().constData()));
        // A failed load also ends up here, because charge() only traces the reason and returns
        // nothing.
        if (!initLIB) {
            setEtat(POINT_ENTREE_ABSENT);
            setCommentaire(pointFinalInitLIB ? messageNonAccessible(nom)
                                             : QStringLiteral("La fonction ") + nom +
                                                   QStringLiteral("() n'est pas accessible"));
            return false;
        }
        if (traceAvantInitLIB)
            qDebug() << "avant initLib2()";
        const std::uint16_t statut = initLIB();
        if (statut != 0) {
            setEtat(POINT_ENTREE_EN_ERREUR);
            setCommentaire(messageEchec(nom, statut));
            return false;
        }
        return true;
    }

    // With prefix "NKB" this gives "NKB_InitLIB2". The two flags act only on the branch above;
    // here the trace and the message form are fixed.
    const QString nom = QString::fromLatin1(prefixe) + QStringLiteral("_InitLIB2");
    const auto initLIB2 =
        reinterpret_cast<FonctionInitLIB2>(bibliotheque.symbole(nom.toLatin1().constData()));
    if (!initLIB2) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(messageNonAccessible(nom));
        return false;
    }
    // Les bibliothèques de la suite attendent un chemin dans le codage 8 bits du système.
    const QByteArray configuration = QFile::encodeName(fichierConfiguration());
    qDebug() << "avant initLib2()";
    // The pointer belongs to the local byte array, which outlives the call.
    const std::uint16_t statut = initLIB2(configuration.constData());
    if (statut != 0) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(messageEchec(nom, statut));
        return false;
    }
    return true;
}
