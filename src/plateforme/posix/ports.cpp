// Périphériques de la classe Ports lus dans sysfs (racine VESKOR_SYSFS, sinon /sys).
// Service "Serial" pour les UART, "usbser" pour les ports série USB et ACM, "Parport" pour les
// ports parallèles ; nom convivial "<description> (COMn)" numéroté comme Wine (/dev/ttyS0 = COM1),
// "<description> (<tty>)" pour un port série que Wine ne nomme pas (ttyAMA0...).
#include "magasinreg.h"
#include "plateforme.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace plateforme {

struct PeripheriquesPorts::Donnees {
    struct Peripherique {
        std::string service;
        std::string nomConvivial;
    };
    std::vector<Peripherique> liste;
};

namespace {

std::string racineSysfs()
{
    const char* r = std::getenv("VESKOR_SYSFS");
    return (r && *r) ? std::string(r) : std::string("/sys");
}

bool cheminExiste(const std::string& chemin)
{
    struct stat st {};
    return stat(chemin.c_str(), &st) == 0;
}

std::string lien(const std::string& chemin)
{
    char tampon[PATH_MAX + 1];
    const ssize_t n = readlink(chemin.c_str(), tampon, PATH_MAX);
    if (n <= 0)
        return std::string();
    std::string r(tampon, static_cast<std::size_t>(n));
    const auto p = r.rfind('/');
    return p == std::string::npos ? r : r.substr(p + 1);
}

std::string ligne(const std::string& chemin)
{
    std::ifstream f(chemin);
    std::string l;
    if (f)
        std::getline(f, l);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r' || l.back() == ' '))
        l.pop_back();
    return l;
}

// Chaîne de produit USB : remonte de l'appareil tty jusqu'au périphérique qui porte "product".
std::string produitUsb(const std::string& appareil)
{
    char* absolu = realpath(appareil.c_str(), nullptr);
    if (!absolu)
        return std::string();
    std::string p = absolu;
    free(absolu);
    for (int niveau = 0; niveau < 4 && p.size() > 1; ++niveau) {
        const std::string produit = ligne(p + "/product");
        if (!produit.empty())
            return produit;
        const auto barre = p.rfind('/');
        if (barre == std::string::npos || barre == 0)
            break;
        p.resize(barre);
    }
    return std::string();
}

struct Tty {
    std::string nom;
    int famille; // 0 ttyS, 1 ttyUSB, 2 ttyACM, 3 autre
    long numero;
};

// Le numéro qui suit `prefixe` dans `nom` (au plus six chiffres).
bool numeroApres(const std::string& nom, const std::string& prefixe, long& n)
{
    if (nom.rfind(prefixe, 0) != 0 || nom.size() == prefixe.size() || nom.size() > prefixe.size() + 6)
        return false;
    n = 0;
    for (std::size_t i = prefixe.size(); i < nom.size(); ++i) {
        if (nom[i] < '0' || nom[i] > '9')
            return false;
        n = n * 10 + (nom[i] - '0');
    }
    return true;
}

Tty classeTty(const std::string& nom)
{
    long n = 0;
    if (numeroApres(nom, "ttyS", n))
        return {nom, 0, n};
    if (numeroApres(nom, "ttyUSB", n))
        return {nom, 1, n};
    if (numeroApres(nom, "ttyACM", n))
        return {nom, 2, n};
    return {nom, 3, 0};
}

// Les appareils tty de la classe qui ont un périphérique, dans l'ordre de numérotation de Wine.
bool listeTtys(const std::string& classe, std::vector<Tty>& ttys, unsigned long& erreur)
{
    DIR* d = opendir(classe.c_str());
    if (!d) {
        erreur = static_cast<unsigned long>(errno);
        return false;
    }
    while (dirent* e = readdir(d)) {
        const std::string nom = e->d_name;
        if (nom != "." && nom != ".." && cheminExiste(classe + "/" + nom + "/device"))
            ttys.push_back(classeTty(nom));
    }
    closedir(d);
    std::sort(ttys.begin(), ttys.end(), [](const Tty& a, const Tty& b) {
        if (a.famille != b.famille)
            return a.famille < b.famille;
        if (a.numero != b.numero)
            return a.numero < b.numero;
        return a.nom < b.nom;
    });
    return true;
}

// Service et description d'un tty ; faux quand ce n'est pas un port série présent.
bool decritTty(const std::string& base, const Tty& t, std::string& service, std::string& description)
{
    const std::string sousSysteme = lien(base + "/device/subsystem");
    const bool uart = cheminExiste(base + "/type");
    if (t.famille == 1 || t.famille == 2 || sousSysteme == "usb-serial" || sousSysteme == "usb") {
        service = "usbser";
        description = produitUsb(base + "/device");
        if (description.empty())
            description = t.famille == 2 ? "USB Serial Device" : "USB Serial Port";
        return true;
    }
    if (uart || sousSysteme == "platform" || sousSysteme == "pnp" || sousSysteme == "pci" ||
        sousSysteme == "serial-base" || sousSysteme == "amba") {
        // Un UART déclaré sans matériel (type 0, PORT_UNKNOWN) n'est pas un périphérique présent.
        if (uart && ligne(base + "/type") == "0")
            return false;
        service = "Serial";
        description = "Port de communication";
        return true;
    }
    return false;
}

// Numéros des imprimantes parallèles lp<n>, triés.
std::vector<long> numerosLp(const std::string& classe)
{
    std::vector<long> numeros;
    DIR* l = opendir(classe.c_str());
    if (!l)
        return numeros;
    while (dirent* e = readdir(l)) {
        const std::string nom = e->d_name;
        if (nom.rfind("lp", 0) != 0 || nom.size() < 3 || nom.size() > 5)
            continue;
        if (nom.find_first_not_of("0123456789", 2) != std::string::npos)
            continue;
        numeros.push_back(std::strtol(nom.c_str() + 2, nullptr, 10));
    }
    closedir(l);
    std::sort(numeros.begin(), numeros.end());
    return numeros;
}

} // namespace

PeripheriquesPorts::PeripheriquesPorts() : d_(new Donnees) {}

PeripheriquesPorts::~PeripheriquesPorts()
{
    delete d_;
}

bool PeripheriquesPorts::ouvre()
{
    d_->liste.clear();
    erreur_ = 0;
    const std::string classe = racineSysfs() + "/class/tty";
    std::vector<Tty> ttys;
    if (!listeTtys(classe, ttys, erreur_))
        return false;

    // Les ports USB et ACM prennent les numéros COM qui suivent le plus grand ttyS.
    long prochain = 1;
    for (const auto& t : ttys) {
        if (t.famille == 0)
            prochain = std::max(prochain, t.numero + 2);
    }
    for (const auto& t : ttys) {
        std::string service, description;
        if (!decritTty(classe + "/" + t.nom, t, service, description))
            continue;
        if (t.famille == 3) {
            // Comme sous Wine, seuls ttyS, ttyUSB et ttyACM reçoivent un nom COM : les autres
            // ports série gardent leur nom de périphérique.
            d_->liste.push_back({service, description + " (" + t.nom + ")"});
            continue;
        }
        const long com = t.famille == 0 ? t.numero + 1 : prochain++;
        d_->liste.push_back({service, description + " (COM" + std::to_string(com) + ")"});
    }

    for (long n : numerosLp(racineSysfs() + "/class/lp"))
        d_->liste.push_back({"Parport", "Port imprimante (LPT" + std::to_string(n + 1) + ")"});
    return true;
}

bool PeripheriquesPorts::existe(unsigned index)
{
    if (index < d_->liste.size()) {
        erreur_ = 0;
        return true;
    }
    erreur_ = ERREUR_PLUS_D_ELEMENT;
    return false;
}

bool PeripheriquesPorts::propriete(unsigned index, ProprietePeripherique p, std::vector<std::uint8_t>& octets)
{
    octets.clear();
    if (index >= d_->liste.size()) {
        erreur_ = 13; // ERROR_INVALID_DATA
        return false;
    }
    const auto& per = d_->liste[index];
    octets = MagasinReg::octetsTexte(p == ProprietePeripherique::Service ? per.service : per.nomConvivial);
    erreur_ = 0;
    return true;
}

} // namespace plateforme
