/*
 * Grants or refuses a request by taking a token from its address's bucket, which is refilled on
 * demand from the time elapsed since it was last seen, without any timer.
 */
#include "debit.h"

#include <algorithm>
#include <cmath>

namespace {
// Au-delà, les seaux redevenus pleins sont oubliés : la table ne grossit pas sans fin.
constexpr std::size_t SEAUX_MAX = 10000;
} // namespace

bool Debit::prend(const std::string& adresse, int* secondes, Horloge::time_point maintenant)
{
    const std::lock_guard<std::mutex> verrou(m_mutex);
    const double parSeconde = m_parMinute / 60.0;
    auto it = m_seaux.find(adresse);
    if (it == m_seaux.end()) {
        if (m_seaux.size() >= SEAUX_MAX)
            oublieLesPleins(maintenant);
        it = m_seaux.emplace(adresse, Seau{static_cast<double>(m_parMinute), maintenant}).first;
    }
    Seau& s = it->second;
    const double ecoule = std::chrono::duration<double>(maintenant - s.vu).count();
    // Another thread may have passed with a later time before this one got the lock; a negative
    // gap counts as zero.
    s.jetons = std::min(static_cast<double>(m_parMinute), s.jetons + std::max(0.0, ecoule) * parSeconde);
    s.vu = maintenant;
    if (s.jetons >= 1.0) {
        s.jetons -= 1.0;
        return true;
    }
    // At 30 per minute with 0.25 token left: 0.75 / 0.5 = 1.5, rounded up to 2 seconds.
    if (secondes)
        *secondes = std::max(1, static_cast<int>(std::ceil((1.0 - s.jetons) / parSeconde)));
    return false;
}

// Called with m_mutex already held. A full bucket equals a new one, so erasing it changes no
// answer.
void Debit::oublieLesPleins(Horloge::time_point maintenant)
{
    const double parSeconde = m_parMinute / 60.0;
    for (auto it = m_seaux.begin(); it != m_seaux.end();) {
        const double ecoule = std::chrono::duration<double>(maintenant - it->second.vu).count();
        if (it->second.jetons + ecoule * parSeconde >= m_parMinute)
            it = m_seaux.erase(it);
        else
            ++it;
    }
}
