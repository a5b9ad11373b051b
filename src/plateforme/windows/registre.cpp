// Registre de Windows. Aucune vue 64 bits n'est demandée : le programme est livré en 32 bits et lit
// la vue 32 bits (Wow6432Node) sur un Windows 64 bits. KEY_WOW64_32KEY donne cette même vue à une
// construction 64 bits, celle des tests sous Wine ; il est sans effet sur un Windows 32 bits.
// Les valeurs sont rendues en texte par les règles du magasin .reg, pour des résultats identiques
// des deux côtés.
#include "chaines.h"
#include "magasinreg.h"
#include "plateforme.h"
#include "registrewin.h"

#include <algorithm>
#include <vector>

namespace plateforme {

namespace {

constexpr REGSAM VUE = win::VUE_REGISTRE;
// Plafonds : 16 Mio de données, noms de valeurs de 16383 caractères, noms de clés de 255.
constexpr DWORD DONNEES_MAX = 16u << 20;
constexpr DWORD NOM_VALEUR_MAX = 16383;
constexpr DWORD NOM_CLE_MAX = 255;

// Chemin sous la racine, sans barres de tête, de fin ni doublées (comme le magasin .reg).
std::wstring sousChemin(const std::string& cle)
{
    std::string r;
    std::string segment;
    for (std::size_t i = 0; i <= cle.size(); ++i) {
        if (i == cle.size() || cle[i] == '\\') {
            if (!segment.empty())
                r += (r.empty() ? "" : "\\") + segment;
            segment.clear();
        } else {
            segment += cle[i];
        }
    }
    return win::large(r);
}

// La valeur sans nom s'appelle "Default", quelle que soit la casse.
std::wstring nomValeur(const std::string& nom)
{
    return MagasinReg::minuscules(nom) == "default" ? std::wstring() : win::large(nom);
}

class Cle {
public:
    ~Cle()
    {
        if (h_)
            RegCloseKey(h_);
    }
    bool ouvre(const std::string& racine, const std::string& cle, REGSAM droits)
    {
        const HKEY r = win::racineRegistre(racine);
        if (!r)
            return false;
        const std::wstring chemin = sousChemin(cle);
        return RegOpenKeyExW(r, chemin.c_str(), 0, droits | VUE, &h_) == ERROR_SUCCESS;
    }
    bool cree(const std::string& racine, const std::string& cle)
    {
        const HKEY r = win::racineRegistre(racine);
        if (!r)
            return false;
        const std::wstring chemin = sousChemin(cle);
        return RegCreateKeyExW(r, chemin.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | VUE,
                               nullptr, &h_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// Données brutes d'une valeur. La valeur peut grandir entre deux appels : on recommence.
bool litBrut(HKEY h, const std::wstring& nom, DWORD& type, std::vector<std::uint8_t>& octets)
{
    DWORD taille = 0;
    LONG rc = RegQueryValueExW(h, nom.c_str(), nullptr, &type, nullptr, &taille);
    for (int essai = 0; essai < 8; ++essai) {
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
            return false;
        if (taille > DONNEES_MAX)
            return false;
        octets.assign(taille, 0);
        DWORD lue = taille;
        rc = RegQueryValueExW(h, nom.c_str(), nullptr, &type, taille ? octets.data() : nullptr, &lue);
        if (rc == ERROR_SUCCESS) {
            if (lue > octets.size())
                return false;
            octets.resize(lue);
            return true;
        }
        taille = lue > taille ? lue : taille + 256;
    }
    return false;
}

// Noms énumérés (valeurs ou sous-clés), l'index avançant jusqu'à ERROR_NO_MORE_ITEMS.
template <typename Enumere> std::vector<std::string> enumere(Enumere enumerer, DWORD longueurMax)
{
    std::vector<std::string> noms;
    std::vector<wchar_t> tampon(64);
    for (DWORD index = 0;; ++index) {
        LONG rc;
        DWORD longueur;
        for (;;) {
            longueur = static_cast<DWORD>(tampon.size());
            rc = enumerer(index, tampon.data(), longueur);
            if (rc != ERROR_MORE_DATA || tampon.size() > longueurMax)
                break;
            tampon.assign(std::min<std::size_t>(tampon.size() * 4, longueurMax + 1), L'\0');
        }
        if (rc != ERROR_SUCCESS)
            break;
        if (longueur >= tampon.size())
            break;
        noms.push_back(win::etroit(tampon.data(), longueur));
    }
    std::sort(noms.begin(), noms.end());
    return noms;
}

} // namespace

HKEY win::racineRegistre(const std::string& racine)
{
    const std::string r = MagasinReg::racineCanonique(racine);
    if (r == "HKEY_LOCAL_MACHINE")
        return HKEY_LOCAL_MACHINE;
    if (r == "HKEY_CURRENT_USER")
        return HKEY_CURRENT_USER;
    if (r == "HKEY_CLASSES_ROOT")
        return HKEY_CLASSES_ROOT;
    if (r == "HKEY_USERS")
        return HKEY_USERS;
    if (r == "HKEY_CURRENT_CONFIG")
        return HKEY_CURRENT_CONFIG;
    return nullptr;
}

bool registreLitValeur(const std::string& racine, const std::string& cle, const std::string& nom,
                       std::string& valeur)
{
    valeur.clear();
    Cle c;
    if (!c.ouvre(racine, cle, KEY_QUERY_VALUE))
        return false;
    MagasinReg::Valeur v;
    DWORD type = REG_NONE;
    if (!litBrut(c.get(), nomValeur(nom), type, v.octets))
        return false;
    v.type = type;
    valeur = MagasinReg::texte(v);
    return true;
}

bool registreContientValeur(const std::string& racine, const std::string& cle, const std::string& nom)
{
    Cle c;
    if (!c.ouvre(racine, cle, KEY_QUERY_VALUE))
        return false;
    const std::wstring n = nomValeur(nom);
    const LONG rc = RegQueryValueExW(c.get(), n.c_str(), nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

std::vector<std::string> registreSousCles(const std::string& racine, const std::string& cle)
{
    Cle c;
    if (!c.ouvre(racine, cle, KEY_ENUMERATE_SUB_KEYS))
        return {};
    return enumere(
        [&](DWORD index, wchar_t* tampon, DWORD& longueur) {
            return RegEnumKeyExW(c.get(), index, tampon, &longueur, nullptr, nullptr, nullptr, nullptr);
        },
        NOM_CLE_MAX);
}

std::vector<std::string> registreNomsValeurs(const std::string& racine, const std::string& cle)
{
    Cle c;
    if (!c.ouvre(racine, cle, KEY_QUERY_VALUE))
        return {};
    auto noms = enumere(
        [&](DWORD index, wchar_t* tampon, DWORD& longueur) {
            return RegEnumValueW(c.get(), index, tampon, &longueur, nullptr, nullptr, nullptr, nullptr);
        },
        NOM_VALEUR_MAX);
    // Une valeur réellement nommée "Default" est masquée par la valeur sans nom, qui porte ce nom.
    if (std::find(noms.begin(), noms.end(), std::string()) != noms.end()) {
        noms.erase(
            std::remove_if(noms.begin(), noms.end(),
                           [](const std::string& n) { return MagasinReg::minuscules(n) == "default"; }),
            noms.end());
    }
    for (auto& n : noms) {
        if (n.empty())
            n = "Default";
    }
    std::sort(noms.begin(), noms.end());
    return noms;
}

bool registreEcritValeur(const std::string& racine, const std::string& cle, const std::string& nom,
                         const std::string& valeur)
{
    Cle c;
    if (!c.cree(racine, cle))
        return false;
    const std::wstring texte = win::large(valeur);
    const std::size_t octets = (texte.size() + 1) * sizeof(wchar_t);
    if (octets > DONNEES_MAX)
        return false;
    const std::wstring n = nomValeur(nom);
    return RegSetValueExW(c.get(), n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(texte.c_str()),
                          static_cast<DWORD>(octets)) == ERROR_SUCCESS;
}

EtatRegistre etatRegistre()
{
    // Le registre de Windows est toujours là ; une clé illisible se lit comme une clé absente.
    return EtatRegistre{};
}

} // namespace plateforme
