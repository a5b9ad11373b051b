/*
 * Counts and stops the running processes whose executable matches a key derived from a name.
 * Counting can share one list between several objects through an Instantane placed on the same
 * thread, while stopping reads a fresh list each time. A list that cannot be read gives 0, the
 * same as no match.
 */
#include "processus.h"

#include "plateforme.h"

#include <QDebug>

namespace {

thread_local Processus::Instantane* instantaneCourant = nullptr;

} // namespace

// Instances form a stack through m_precedent, so nested ones must be destroyed in reverse order of
// creation.
Processus::Instantane::Instantane() : m_precedent(instantaneCourant)
{
    instantaneCourant = this;
}

Processus::Instantane::~Instantane()
{
    instantaneCourant = m_precedent;
}

Processus::Processus(const QString& nom) : m_nom(nom) {}

void Processus::calculeCle()
{
    // Drops the last dot and up to three characters after it, then lowers the case: "Outil.EXE"
    // gives "outil".
    QString c = m_nom;
    const int point = c.lastIndexOf(QLatin1Char('.'));
    if (point >= 0)
        c.remove(point, 4);
    m_cle = c.toLower();
}

int Processus::compte()
{
    calculeCle();
    m_nombre = 0;
    std::vector<plateforme::ProcessusActif> propre;
    const std::vector<plateforme::ProcessusActif>* lue = &propre;
    if (Instantane* i = instantaneCourant) {
        // m_pris is set before the read, so a failed read is not tried again during the life of
        // this Instantane.
        if (!i->m_pris) {
            i->m_pris = true;
            i->m_lu = plateforme::instantaneProcessus(i->m_liste);
        }
        if (!i->m_lu)
            return 0;
        lue = &i->m_liste;
    } else if (!plateforme::instantaneProcessus(propre)) {
        return 0;
    }
    const std::vector<plateforme::ProcessusActif>& liste = *lue;
    const std::string cle = m_cle.toStdString();
    for (const auto& p : liste) {
        if (plateforme::executableCorrespond(p.executable, cle))
            ++m_nombre;
    }
    return m_nombre;
}

int Processus::arrete()
{
    calculeCle();
    // Une clé vide désignerait tous les processus du poste : rien n'est arrêté.
    if (m_cle.isEmpty())
        return 0;
    std::vector<plateforme::ProcessusActif> liste;
    if (!plateforme::instantaneProcessus(liste))
        return 0;
    const std::string cle = m_cle.toStdString();
    const std::uint32_t moi = plateforme::idProcessusCourant();
    std::vector<std::uint32_t> ids;
    for (const auto& p : liste) {
        if (ids.size() >= 50)
            break;
        // The current process is skipped, or the program could stop itself when its own name
        // matches.
        if (p.id != moi && plateforme::executableCorrespond(p.executable, cle))
            ids.push_back(p.id);
    }
    for (std::uint32_t id : ids) {
        const bool fini = plateforme::arreteProcessus(id, cle);
        qDebug().noquote() << "Processus::arrete" << m_nom << id << (fini ? "arrete" : "toujours actif");
    }
    // This counts the processes targeted, including those traced as still active.
    return static_cast<int>(ids.size());
}
