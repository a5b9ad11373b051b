#include "configurationnka.h"

#include <QByteArray>
#include <QDebug>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr int CHAMPS_MAX = 20;
constexpr std::uint16_t GROUPE_NKA = 60;
constexpr std::uint16_t GROUPE_MODULE = 64;

struct CodesModule {
    const char* version;
    const char* table;
    const char* libelle;
};

const CodesModule CODES[NombreModulesNK] = {{"20", "21", "NKB :"},       {"25", "26", "NKC interface :"},
                                            {"30", "31", "NKC BRISK :"}, {"32", "33", "NKC ORLA :"},
                                            {"34", "35", "NKC TAVO :"},  {"36", "37", "NKC K5 :"},
                                            {"38", "39", "NKC PELL :"}};

enum class Lecture { Groupe, Fin, Incoherent };

// Un champ : position et longueur dans le tampon.
struct Champ {
    std::size_t debut = 0;
    std::size_t longueur = 0;
};

struct Groupe {
    std::uint16_t numero = 0;
    int nombreChamps = 0;
    Champ champs[CHAMPS_MAX];
};

// Longueur à la position p, sans lire au-delà de `fin`. Une longueur trop grande pour être
// représentée reste au maximum : elle dépasse de toute façon le tampon.
bool litLongueur(const std::uint8_t* d, std::size_t& p, std::size_t fin, std::uint64_t& longueur)
{
    if (p >= fin)
        return false;
    const std::uint8_t premier = d[p++];
    if (premier < 0x80) {
        longueur = premier;
        return true;
    }
    const std::size_t n = premier - 0x80u;
    if (n > fin - p)
        return false;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t octet = d[p++];
        v = v > (MAX >> 8) ? MAX : (v << 8) | octet;
    }
    longueur = v;
    return true;
}

// Le groupe à la position p ; p passe après lui. Les champs au-delà du dernier du groupe sont vides.
Lecture litGroupe(const std::uint8_t* d, std::size_t taille, std::size_t& p, Groupe& g)
{
    if (p > taille || taille - p < 4)
        return Lecture::Fin;
    g.numero = static_cast<std::uint16_t>((d[p] << 8) | d[p + 1]);
    g.nombreChamps = 0;
    p += 2;
    std::uint64_t longueurGroupe = 0;
    if (!litLongueur(d, p, taille, longueurGroupe))
        return Lecture::Incoherent;
    if (longueurGroupe == 0)
        return Lecture::Fin;
    if (longueurGroupe > taille - p)
        return Lecture::Incoherent;
    const std::size_t fin = p + static_cast<std::size_t>(longueurGroupe);
    while (p < fin) {
        std::uint64_t longueurChamp = 0;
        if (!litLongueur(d, p, fin, longueurChamp) || longueurChamp > fin - p || g.nombreChamps == CHAMPS_MAX)
            return Lecture::Incoherent;
        Champ& c = g.champs[g.nombreChamps++];
        c.debut = p;
        c.longueur = static_cast<std::size_t>(longueurChamp);
        p += c.longueur;
    }
    return Lecture::Groupe;
}

// Champ numéroté à partir de 1, en texte Latin-1 arrêté au premier octet nul.
QString texteChamp(const std::uint8_t* d, const Groupe& g, int numero)
{
    if (numero < 1 || numero > g.nombreChamps)
        return QString();
    const Champ& c = g.champs[numero - 1];
    std::size_t n = 0;
    while (n < c.longueur && d[c.debut + n] != 0)
        ++n;
    return QString::fromLatin1(reinterpret_cast<const char*>(d + c.debut), static_cast<int>(n));
}

// Nombre décimal en tête du texte, comme la trace le montre ; 0 quand il n'y en a pas.
long entierDecimal(const QString& texte)
{
    const QByteArray octets = texte.toLatin1();
    return std::strtol(octets.constData(), nullptr, 10);
}

struct GroupeLu {
    std::uint16_t numero;
    QString champ1;
    QString champ3;
};

} // namespace

QString codeVersionModule(ModuleNK module)
{
    return QString::fromLatin1(CODES[module].version);
}

QString codeTableModule(ModuleNK module)
{
    return QString::fromLatin1(CODES[module].table);
}

QString libelleModule(ModuleNK module)
{
    return QString::fromLatin1(CODES[module].libelle);
}

ConfigurationNKA lisConfigurationNKA(const std::uint8_t* donnees, std::size_t taille)
{
    ConfigurationNKA configuration;
    if (!donnees)
        taille = 0;

    // Un seul passage sur le tampon : la table d'un module est celle du dernier groupe de code
    // impair qui suit son groupe de code pair, quel que soit le numéro de ce groupe.
    std::vector<GroupeLu> groupes;
    std::size_t p = 0;
    Groupe g;
    for (;;) {
        const Lecture l = litGroupe(donnees, taille, p, g);
        if (l == Lecture::Incoherent) {
            configuration.interrompue = true;
            qDebug() << "Configuration NKA incohérente à l'octet" << p << "sur" << taille
                     << ": lecture arrêtée";
        }
        if (l != Lecture::Groupe)
            break;
        groupes.push_back({g.numero, texteChamp(donnees, g, 1), texteChamp(donnees, g, 3)});
    }

    int dernierImpair[NombreModulesNK];
    for (int& i : dernierImpair)
        i = -1;
    for (int i = 0; i < static_cast<int>(groupes.size()); ++i) {
        for (int m = 0; m < NombreModulesNK; ++m) {
            if (groupes[i].champ1 == QLatin1String(CODES[m].table))
                dernierImpair[m] = i;
        }
    }

    for (int i = 0; i < static_cast<int>(groupes.size()); ++i) {
        const GroupeLu& lu = groupes[i];
        if (lu.numero == GROUPE_NKA) {
            configuration.versionNKA = lu.champ1;
            qDebug().noquote() << "NKA :" << entierDecimal(lu.champ1);
        } else if (lu.numero == GROUPE_MODULE) {
            for (int m = 0; m < NombreModulesNK; ++m) {
                if (lu.champ1 != QLatin1String(CODES[m].version) || dernierImpair[m] <= i)
                    continue;
                configuration.versions[m] = lu.champ3;
                configuration.tables[m] = groupes[dernierImpair[m]].champ3;
                qDebug().noquote() << CODES[m].libelle << entierDecimal(lu.champ3) << configuration.tables[m];
            }
        }
    }
    return configuration;
}
