#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <pqxx/connection>
#include <pqxx/transaction>

// La base PostgreSQL du service : un lot de connexions partagé par les fils du serveur, les
// instructions préparées sur chacune, les migrations du schéma. Toute requête passe ses valeurs en
// paramètres.
class Base {
public:
    using Transaction = pqxx::work;

    enum class Issue {
        Fait,
        Injoignable, // la base ne répond pas, ou la connexion s'est rompue : rien n'est écrit
        Erreur,      // une erreur de la base ou du programme : rien n'est écrit
        Conflit,     // une valeur unique déjà prise : rien n'est écrit, le travail peut être refait
    };
    struct Resultat {
        Issue issue = Issue::Fait;
        QString message;
        bool fait() const { return issue == Issue::Fait; }
    };

    // `connexion` : la chaîne de connexion libpq ; au plus `maxConnexions` ouvertes à la fois.
    Base(std::string connexion, int maxConnexions);
    ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Une instruction préparée sur chaque connexion (à déclarer avant la première transaction).
    void declare(const std::string& nom, const std::string& sql);

    // Mène `travail` dans une transaction, validée à son retour. Quand la connexion se révèle rompue
    // avant la validation (la base a redémarré depuis), le travail est rejoué une fois sur une
    // connexion neuve : il doit donc repartir de zéro à chaque appel.
    Resultat transaction(const std::function<void(Transaction&)>& travail);

    // Applique les migrations du schéma qui manquent (toutes dans une seule transaction, sous un
    // verrou que d'autres instances du service attendent). Rend la version atteinte dans `version`.
    Resultat migre(int* version = nullptr);
    // La dernière version du schéma que ce programme connaît.
    static int versionConnue();

private:
    std::unique_ptr<pqxx::connection> prend(QString& erreur);
    void rend(std::unique_ptr<pqxx::connection> c);
    void oublieLibres();

    std::string m_connexion;
    int m_max;
    int m_ouvertes = 0;
    std::vector<std::unique_ptr<pqxx::connection>> m_libres;
    std::vector<std::pair<std::string, std::string>> m_instructions;
    std::mutex m_mutex;
    std::condition_variable m_libre;
};
