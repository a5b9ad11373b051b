// Petit cadre de test en C++17 seul (Qt n'existe pas pour MinGW ici) : des cas inscrits par CAS,
// des vérifications qui arrêtent le cas au premier échec, des tables de lignes nommées, un saut
// motivé. Le programme rend 1 au moindre échec, 77 quand tous les cas ont été sautés.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace cadre {

// Exit code for a run in which nothing passed or failed and at least one case was skipped. A
// single failure takes precedence and gives 1.
constexpr int CODE_SAUTE = 77;

using Fonction = void (*)();

// Holds no data: constructing one is what adds the case to the registry, so it has to exist before
// main starts walking the list.
struct Inscription {
    // The name pointer is stored without copying the text, so it must stay valid until the run
    // ends; CAS passes a string literal.
    Inscription(const char* nom, Fonction f);
};

// Records the failure and prints it, but does not stop the case: the return comes from the macros
// below. Called directly, it lets the case go on.
void echec(const char* fichier, int ligne, const std::string& message);
void saute(const std::string& raison);

// Nom de la ligne de table en cours, repris dans les messages d'échec.
class Ligne {
public:
    // Rows form a stack, so objects must be destroyed in reverse order of creation, as local
    // variables are. With rows "a" then "b" alive, a failure message starts with "[a] [b] ".
    explicit Ligne(const std::string& nom);
    ~Ligne();
    Ligne(const Ligne&) = delete;
    Ligne& operator=(const Ligne&) = delete;
};

// The type picks the form at compile time. bool and char are tested before the integers because
// both are integral types and would otherwise print as numbers. A type that fits no branch still
// compiles and prints a placeholder, so COMPARE only requires ==.
template <typename T> std::string texte(const T& v)
{
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "vrai" : "faux";
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string("'") + v + "'";
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        std::ostringstream o;
        if constexpr (std::is_enum_v<T>)
            o << static_cast<long long>(v);
        else
            o << +v;
        // Integers of four bytes or more also get hexadecimal once they pass 9: 42 gives "42
        // (0x2a)". A negative value converts to a huge unsigned one and passes the test too;
        // make_unsigned keeps its own width, so a 32-bit -1 shows 0xffffffff.
        if constexpr (!std::is_enum_v<T> && sizeof(T) >= 4) {
            if (static_cast<unsigned long long>(v) > 9)
                o << " (0x" << std::hex
                  << static_cast<unsigned long long>(static_cast<std::make_unsigned_t<T>>(v)) << ")";
        }
        return o.str();
    } else if constexpr (std::is_convertible_v<T, std::string>) {
        // Un texte très long est abrégé : son début et sa taille suffisent à voir l'écart.
        const std::string s(v);
        if (s.size() > 300)
            return "\"" + s.substr(0, 300) + "\"... (" + std::to_string(s.size()) + " octets)";
        return "\"" + s + "\"";
    } else {
        return "(valeur)";
    }
}

// Each element goes through texte again, so a vector holding 1 and 2 gives "{1, 2}" and an empty
// one "{}".
template <typename T> std::string texte(const std::vector<T>& v)
{
    std::string r = "{";
    for (std::size_t i = 0; i < v.size(); ++i)
        r += (i ? ", " : "") + texte(v[i]);
    return r + "}";
}

template <typename T> std::string texte(const std::optional<T>& v)
{
    return v ? texte(*v) : std::string("(aucune)");
}

} // namespace cadre

// Two levels are needed because ## pastes its operands unexpanded; the outer macro lets macro
// arguments expand first.
#define CADRE_CONCAT2(a, b) a##b
#define CADRE_CONCAT(a, b) CADRE_CONCAT2(a, b)

// Declares the function, registers it through a static object, then opens its definition, so the
// body follows the macro directly. CAS(lecture) creates inscription_lecture and registers the name
// "lecture", which is what the command line matches.
#define CAS(nom)                                                                                             \
    static void nom();                                                                                       \
    static const cadre::Inscription CADRE_CONCAT(inscription_, nom)(#nom, nom);                              \
    static void nom()

// The return leaves only the enclosing function, which must return void. Inside a helper, the
// calling case carries on after the failure. The do/while makes the macro a single statement,
// usable in an if without braces.
#define VERIFIE(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            cadre::echec(__FILE__, __LINE__, "VERIFIE(" #condition ")");                                     \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

// The message is evaluated only on failure, so it may be costly to build.
#define VERIFIE_MSG(condition, message)                                                                      \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            cadre::echec(__FILE__, __LINE__, std::string("VERIFIE(" #condition ") : ") + (message));         \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

// Each expression is evaluated once and bound to a const reference, which keeps a temporary result
// alive until the message is built.
#define COMPARE(obtenu, attendu)                                                                             \
    do {                                                                                                     \
        const auto& cadre_obtenu = (obtenu);                                                                 \
        const auto& cadre_attendu = (attendu);                                                               \
        if (!(cadre_obtenu == cadre_attendu)) {                                                              \
            cadre::echec(                                                                                    \
                __FILE__, __LINE__,                                                                          \
                "COMPARE(" #obtenu ", " #attendu ")\n      obtenu  : " + cadre::texte(cadre_obtenu) +        \
                    "\n      attendu : " + cadre::texte(cadre_attendu));                                     \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

#define SAUTE(raison)                                                                                        \
    do {                                                                                                     \
        cadre::saute(raison);                                                                                \
        return;                                                                                              \
    } while (0)
