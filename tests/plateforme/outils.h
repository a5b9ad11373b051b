// Outils des tests de la couche plateforme, les mêmes sous Linux et sous Windows : fichiers et
// répertoires temporaires, variables d'environnement rendues à leur valeur d'avant, processus
// enfants, données fabriquées à la construction (répertoire "donnees" à côté du test).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace essai {

std::string joint(const std::string& a, const std::string& b);
// Fichier fabriqué à la construction, dans le répertoire "donnees" à côté de l'exécutable.
std::string donnee(const std::string& nom);
// Exécutable d'aide construit à côté du test (avec ".exe" sous Windows).
std::string aide(const std::string& nom);
std::string extensionExecutable();

bool existe(const std::string& chemin);
bool ecrit(const std::string& chemin, const std::string& contenu);
bool ecrit(const std::string& chemin, const std::vector<std::uint8_t>& contenu);
std::optional<std::vector<std::uint8_t>> lit(const std::string& chemin);
bool copie(const std::string& source, const std::string& destination);
bool creeRepertoire(const std::string& chemin);
void supprimeArbre(const std::string& chemin);
std::vector<std::string> entrees(const std::string& repertoire);
std::string repertoireCourant();
bool changeRepertoire(const std::string& chemin);

// Un répertoire neuf, privé, supprimé avec son contenu à la destruction.
class RepertoireTemporaire {
public:
    RepertoireTemporaire();
    ~RepertoireTemporaire();
    RepertoireTemporaire(const RepertoireTemporaire&) = delete;
    RepertoireTemporaire& operator=(const RepertoireTemporaire&) = delete;
    const std::string& chemin() const { return chemin_; }
    std::string operator/(const std::string& nom) const { return joint(chemin_, nom); }

private:
    std::string chemin_;
};

// Fixe (ou retire, avec std::nullopt) une variable d'environnement du processus ; la rend à sa
// valeur d'avant à la destruction.
class Variable {
public:
    Variable(const std::string& nom, const std::optional<std::string>& valeur);
    ~Variable();
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    std::string nom_;
    std::optional<std::string> avant_;
};

// Le répertoire courant changé pour la durée d'un cas.
class RepertoireCourant {
public:
    explicit RepertoireCourant(const std::string& chemin);
    ~RepertoireCourant();
    RepertoireCourant(const RepertoireCourant&) = delete;
    RepertoireCourant& operator=(const RepertoireCourant&) = delete;
    bool change() const { return change_; }

private:
    std::string avant_;
    bool change_ = false;
};

// Attend que `condition` soit vraie, au plus `ms` millisecondes.
bool attends(const std::function<bool()>& condition, int ms);

// Comment un enfant a fini : code de sortie, ou signal qui l'a tué (POSIX).
struct Fin {
    bool finie = false;
    int code = -1;
    int signal = 0;
};

// Un processus enfant du test, tué à la destruction s'il tourne encore.
class Enfant {
public:
    Enfant() = default;
    ~Enfant();
    Enfant(const Enfant&) = delete;
    Enfant& operator=(const Enfant&) = delete;

    bool lance(const std::string& programme, const std::vector<std::string>& arguments);
    std::uint32_t id() const { return id_; }
    // Attend la fin au plus `ms` millisecondes ; rend la fin (finie faux si toujours actif).
    Fin attendsFin(int ms);
    void tue();

private:
    std::uint32_t id_ = 0;
    void* poignee_ = nullptr; // HANDLE du processus sous Windows
    bool fini_ = false;
    Fin fin_;
};

// Vrai sous Wine (ntdll exporte wine_get_version) ; toujours faux hors de Windows.
bool sousWine();

} // namespace essai
