// Magasin de registre au format texte .reg de Windows ("Windows Registry Editor Version 5.00" en
// UTF-8 ou UTF-16LE, ou REGEDIT4). Lecture tolérante : une entrée illisible est ignorée, un fichier
// illisible est un registre vide ; rien ne fait planter ni boucler le lecteur. Aucun parcours de
// l'arbre n'est récursif : une clé très profonde ne peut pas épuiser la pile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plateforme {

class MagasinReg {
public:
    enum Type : std::uint32_t {
        Aucun = 0,
        Chaine = 1,
        ChaineExpansible = 2,
        Binaire = 3,
        Dword = 4,
        DwordGrosBoutiste = 5,
        ChainesMultiples = 7,
        Qword = 11,
    };

    struct Valeur {
        std::string nom; // vide : la valeur sans nom
        std::uint32_t type = Chaine;
        std::vector<std::uint8_t> octets; // données brutes, comme RegQueryValueEx les rend
    };

    struct Cle {
        Cle() = default;
        // Détruit les sous-clés sans récursion.
        ~Cle();
        Cle(const Cle&) = delete;
        Cle& operator=(const Cle&) = delete;

        std::string nom;
        std::map<std::string, std::unique_ptr<Cle>> enfants; // indexées par nom en minuscules
        std::vector<Valeur> valeurs;
        // Rang de chaque valeur par nom en minuscules, tenu par ecrit() et la lecture dès que la clé a
        // beaucoup de valeurs ; sans lui, chacune coûterait une recherche linéaire.
        std::unordered_map<std::string, std::size_t> rangs;
    };

    enum class Codage { Utf8, Utf8AvecBOM, Utf16 };

    MagasinReg();

    // Lit un fichier .reg en mémoire ; faux quand le contenu n'est pas un fichier .reg lisible
    // (le magasin est alors vide).
    bool charge(const std::uint8_t* donnees, std::size_t taille);
    std::vector<std::uint8_t> serialise() const;

    // Chemin complet d'une clé : racine, '\', sous-clés (ex. "HKEY_LOCAL_MACHINE\SOFTWARE\X").
    const Cle* trouve(const std::string& chemin) const;
    Cle* cree(const std::string& chemin);
    void supprime(const std::string& chemin);

    static const Valeur* valeur(const Cle& cle, const std::string& nom);
    static void ecrit(Cle& cle, const std::string& nom, std::uint32_t type, std::vector<std::uint8_t> octets);
    static std::string texte(const Valeur& v);
    static std::vector<std::uint8_t> octetsTexte(const std::string& texteUtf8);

    static std::string minuscules(const std::string& s);
    static std::string racineCanonique(const std::string& racine);

    Codage codage() const { return codage_; }
    // Clés de la dernière lecture laissées de côté parce que plus profondes que PROFONDEUR_MAX.
    std::size_t clesTropProfondes() const { return clesTropProfondes_; }

    static constexpr std::size_t LIGNE_MAX = 1u << 20;
    // Un magasin plus gros n'est pas lu : il tient lieu du registre de quelques logiciels, pas d'un poste
    // entier.
    static constexpr std::size_t TAILLE_MAX = 8u << 20;
    // Profondeur de Windows : 512 niveaux de sous-clés sous une racine.
    static constexpr std::size_t PROFONDEUR_MAX = 512;
    // Au-delà, les valeurs d'une clé sont indexées par nom.
    static constexpr std::size_t VALEURS_SANS_INDEX = 16;

private:
    // État de la lecture d'un fichier, ligne après ligne.
    struct Lecture {
        bool enteteLu = false;
        bool regedit4 = false;
        Cle* courante = nullptr; // clé des valeurs qui suivent ; nulle après une clé illisible ou supprimée
    };

    // Texte UTF-8 du fichier selon son codage (BOM UTF-16LE ou UTF-8, sinon UTF-8 ou ANSI) ; faux
    // quand le contenu ne peut pas être du texte.
    bool decode(const std::uint8_t* donnees, std::size_t taille, std::string& converti,
                std::string_view& texte);
    // Une ligne logique ; faux arrête la lecture (l'en-tête manque).
    bool litLigne(std::string& ligne, Lecture& lecture);
    bool litEntete(const std::string& ligne, Lecture& lecture);
    void litCle(const std::string& ligne, Lecture& lecture);
    void litValeur(const std::string& ligne, const Lecture& lecture);

    static Valeur* valeurModifiable(Cle& cle, const std::string& minuscule);
    static void retire(Cle& cle, const std::string& nom);

    std::map<std::string, std::unique_ptr<Cle>> racines_;
    Codage codage_ = Codage::Utf8;
    std::size_t clesTropProfondes_ = 0;
};

} // namespace plateforme
