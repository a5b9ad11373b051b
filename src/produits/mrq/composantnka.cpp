/*
 * Checks the file, loads the library, initialises it, reads its configuration buffer and keeps the
 * version and table declared for each module. The work can run here or through the probe;
 * ecritEtat() and litEtat() carry the declared values along with the inherited fields. The result
 * is the component's state, which stays at CORRECT only if no step has set another one.
 */
#include "composantnka.h"

#include "chemins.h"
#include "interfacenk.h"
#include "plateforme.h"
#include "verificationsonde.h"
#include "trace.h"

#include <QDebug>

ComposantNKA::ComposantNKA(const QString& nom, const QString& fichier, const QDir& repertoire,
                           const QString& versionProduit, const QString& cheminConfiguration)
    : ComposantNK(nom, fichier, repertoire, versionProduit, cheminConfiguration)
{
}

int ComposantNKA::executeDiagnostic()
{
    return verification::executeDansLaSonde(*this, QStringLiteral("mrq.nka"),
                                            [this] { return executeDiagnosticIci(); });
}

int ComposantNKA::executeDiagnosticIci()
{
    qDebug() << ">>ComposantNKA<<";
    // A file that fails the check ends the diagnostic before anything is loaded; the state is
    // already set.
    if (verifieFichier(true) != 0)
        return etat();

    const QString chemin = cheminBibliotheque();
    qDebug().noquote() << chemin;
    plateforme::Bibliotheque bibliotheque;
    charge(bibliotheque, chemin);
    // Both symbols are looked up before initialisation, so that termination can be called whatever
    // initialise() returns.
    const auto termLIB = reinterpret_cast<FonctionTermLIB>(bibliotheque.symbole("NKA_TermLIB"));
    const auto lireConfig = reinterpret_cast<FonctionLireConfig>(bibliotheque.symbole("NKA_LireConfig"));

    if (initialise(bibliotheque, "NKA", true, true)) {
        if (!lireConfig) {
            setEtat(POINT_ENTREE_ABSENT);
            setCommentaire(QStringLiteral("NKA_LireConfig() n'est pas accessible."));
        } else {
            qDebug() << "avant lireConfig()";
            std::uint8_t* tampon = nullptr;
            std::uint32_t longueur = 0;
            const std::uint16_t statut = lireConfig(&tampon, &longueur);
            // Un tampon nul annoncé non vide ne peut pas être lu : c'est un échec comme une longueur nulle.
            if (statut != 0 || longueur == 0 || !tampon) {
                setEtat(POINT_ENTREE_EN_ERREUR);
                setCommentaire(messageEchec(QStringLiteral("NKA_LireConfig"), statut));
            } else {
                // The buffer belongs to the library, so it is turned into strings here, before
                // NKA_TermLIB is called.
                retientConfiguration(lisConfigurationNKA(tampon, longueur));
            }
        }
    }

    // La terminaison est due dès qu'elle existe, même après un échec d'initialisation.
    if (termLIB) {
        // This status is only traced: a failed termination does not change the state found above.
        const std::uint16_t statut = termLIB();
        qDebug().noquote() << "\tNKA_TermLib="
                           << trace::entreGuillemets(nombreHexa(static_cast<unsigned int>(statut)));
    }
    if (etat() != CORRECT)
        qDebug().noquote() << commentaire();
    // Unloading comes after the last call through the function pointers, which are invalid from
    // then on.
    bibliotheque.decharge();
    return etat();
}

void ComposantNKA::retientConfiguration(const ConfigurationNKA& configuration)
{
    setVersion(configuration.versionNKA);
    // Values are copied before the completeness tests, so an incomplete configuration still leaves
    // what it did declare.
    for (int m = 0; m < NombreModulesNK; ++m) {
        m_versions[m] = configuration.versions[m];
        m_tables[m] = configuration.tables[m];
    }
    // Only the first gap is reported. With an NKA version and an ORLA version but no NKB version,
    // the first two tests pass and the NKB message is set. One of the four NKC versions is enough;
    // K5 and PELL are not required.
    if (version().isEmpty()) {
        setEtat(GROUPE_CONFIGURATION_MANQUANT);
        setCommentaire(QStringLiteral("Aucun groupe NKA(60) n'est présent."));
    } else if (m_versions[ModuleNKCInterface].isEmpty() && m_versions[ModuleNKCBrisk].isEmpty() &&
               m_versions[ModuleNKCOrla].isEmpty() && m_versions[ModuleNKCTavo].isEmpty()) {
        setEtat(GROUPE_CONFIGURATION_MANQUANT);
        setCommentaire(QStringLiteral("Aucun groupe NKC(64-25, 30, 32, 34) n'est présent."));
    } else if (m_versions[ModuleNKB].isEmpty()) {
        setEtat(GROUPE_CONFIGURATION_MANQUANT);
        setCommentaire(QStringLiteral("Aucun groupe NKB(64-20) n'est présent."));
    }
}

void ComposantNKA::ecritEtat(QDataStream& flux) const
{
    ComposantNK::ecritEtat(flux);
    // Version and table alternate for the seven modules, fourteen strings with no count in front,
    // so writer and reader must share the same NombreModulesNK.
    for (int i = 0; i < NombreModulesNK; ++i)
        flux << m_versions[i] << m_tables[i];
}

void ComposantNKA::litEtat(QDataStream& flux)
{
    ComposantNK::litEtat(flux);
    for (int i = 0; i < NombreModulesNK; ++i)
        flux >> m_versions[i] >> m_tables[i];
}
