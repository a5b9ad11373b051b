#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

// Le débit des envois par adresse : un seau de `parMinute` jetons par adresse, qui se remplit au
// rythme de `parMinute` jetons par minute. Propre à une instance du service.
class Debit {
public:
    using Horloge = std::chrono::steady_clock;

    explicit Debit(int parMinute) : m_parMinute(parMinute) {}

    // Prend un jeton pour `adresse` ; faux quand son seau est vide. `secondes` dit alors dans
    // combien de temps un jeton sera revenu.
    bool prend(const std::string& adresse, int* secondes = nullptr,
               Horloge::time_point maintenant = Horloge::now());

private:
    struct Seau {
        double jetons;
        Horloge::time_point vu;
    };
    void oublieLesPleins(Horloge::time_point maintenant);

    int m_parMinute;
    std::unordered_map<std::string, Seau> m_seaux;
    std::mutex m_mutex;
};
