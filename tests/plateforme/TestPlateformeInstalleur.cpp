// Installeur : lancement détaché avec des arguments séparés (un remplaçant de msiexec dit ce qu'il
// a reçu), ligne de commande de Windows construite depuis les arguments, chemin de msiexec,
// signature Authenticode (non signé, altéré, signé par une autorité connue ou non).
#include "cadre.h"
#include "lignecommande.h"
#include "outils.h"
#include "plateforme.h"

namespace {

using Arguments = std::vector<std::string>;

// Lance le remplaçant de msiexec et rend les arguments qu'il a reçus.
std::optional<Arguments> recus(const std::string& programme, const Arguments& arguments, std::string& erreur)
{
    essai::RepertoireTemporaire r;
    const std::string sortie = r / "arguments.bin";
    essai::Variable v("VESKOR_MSIEXEC_SORTIE", sortie);
    if (!plateforme::lanceDetache(programme, arguments, erreur))
        return std::nullopt;
    // Le fichier peut encore être tenu un instant par le renommage qui l'a fait paraître.
    std::optional<std::vector<std::uint8_t>> o;
    if (!essai::attends([&] { return (o = essai::lit(sortie)).has_value(); }, 30000))
        return std::nullopt;
    Arguments a;
    std::string courant;
    for (auto c : *o) {
        if (c == 0) {
            a.push_back(courant);
            courant.clear();
        } else {
            courant += static_cast<char>(c);
        }
    }
    return a;
}

std::string msiexecSimule()
{
    return essai::aide("msiexec_simule");
}

} // namespace

CAS(argumentsTransmisSepares)
{
    const std::vector<Arguments> lignes{
        {"/i", "C:\\Documents and Settings\\soignant\\Local Settings\\Temp\\veskor 1.32.msi"},
        {"/i", "/tmp/paquet avec blancs/veskor.msi"},
        {"/fpecms", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"},
        {"", "vide avant", " ", "\t"},
        {"guillemet \"dedans\"", "a\\\"b", "fin\\", "fin\\\\", "\\\\serveur\\partage\\x.msi"},
        {"Hôpital Saint-Éloi €", "𝄞", "; & | > < ^ % $ ` *"},
    };
    for (const auto& arguments : lignes) {
        cadre::Ligne ligne(
            arguments.empty() ? "" : arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
        std::string erreur;
        const auto a = recus(msiexecSimule(), arguments, erreur);
        VERIFIE_MSG(a.has_value(), erreur);
        COMPARE(*a, arguments);
    }
}

CAS(programmeIntrouvableOuRefuse)
{
    essai::RepertoireTemporaire r;
    std::string erreur;
    COMPARE(plateforme::lanceDetache(r / "absent", {"/i"}, erreur), false);
    VERIFIE(!erreur.empty());
    COMPARE(plateforme::lanceDetache("", {}, erreur), false);
    // Un nom nu posé seulement dans le répertoire courant n'est jamais lancé.
    const std::string nom = "planté_" + std::to_string(plateforme::idProcessusCourant());
    VERIFIE(essai::copie(msiexecSimule(), r / (nom + essai::extensionExecutable())));
    essai::RepertoireCourant ici(r.chemin());
    VERIFIE(ici.change());
    essai::Variable path("PATH", std::string("."));
    essai::Variable sortie("VESKOR_MSIEXEC_SORTIE", r / "lance");
    COMPARE(plateforme::lanceDetache(nom, {"/i", "x.msi"}, erreur), false);
    COMPARE(plateforme::lanceDetache(nom + essai::extensionExecutable(), {"/i", "x.msi"}, erreur), false);
#ifdef _WIN32
    // Un script serait relu par cmd.exe : seul un .exe est lancé.
    VERIFIE(essai::ecrit(r / "script.bat", std::string("@echo off\r\n")));
    COMPARE(plateforme::lanceDetache(r / "script.bat", {"/i", "x.msi"}, erreur), false);
    VERIFIE(!erreur.empty());
#endif
    VERIFIE(!essai::existe(r / "lance"));
}

CAS(cheminDeWindowsInstaller)
{
#ifdef _WIN32
    const std::string msiexec = plateforme::programmeInstalleur();
    VERIFIE(msiexec.size() > 12);
    std::string fin = msiexec.substr(msiexec.size() - 12);
    for (auto& c : fin)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    COMPARE(fin, std::string("\\msiexec.exe"));
    VERIFIE(essai::existe(msiexec));
#else
    essai::RepertoireTemporaire r;
    {
        essai::Variable path("PATH", std::string("relatif:") + r.chemin());
        COMPARE(plateforme::programmeInstalleur(), std::string());
    }
    VERIFIE(essai::copie(msiexecSimule(), r / "msiexec"));
    essai::Variable path("PATH", std::string("relatif:") + r.chemin());
    COMPARE(plateforme::programmeInstalleur(), r / "msiexec");
    // Le nom nu "msiexec" est cherché dans PATH, comme le fait la mise à jour.
    essai::Variable sortie("VESKOR_MSIEXEC_SORTIE", r / "recu");
    std::string erreur;
    VERIFIE_MSG(plateforme::lanceDetache("msiexec", {"/i", "p q.msi"}, erreur), erreur);
    VERIFIE(essai::attends([&] { return essai::existe(r / "recu"); }, 30000));
#endif
}

CAS(ligneDeCommandeRelueALIdentique)
{
    // Les règles de lecture de CommandLineToArgvW et de l'amorce du C, côté programme lancé.
    struct L {
        std::string argument, cite;
    };
    const std::vector<L> lignes{
        {"simple", "simple"},
        {"", "\"\""},
        {"avec blanc", "\"avec blanc\""},
        {"tab\tulation", "\"tab\tulation\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "a\\b"},
        {"a\\\\b c", "\"a\\\\b c\""},
        {"fin\\ blanc\\", "\"fin\\ blanc\\\\\""},
        {"x\\\"y", "\"x\\\\\\\"y\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.argument);
        COMPARE(plateforme::argumentCite(l.argument), l.cite);
    }
    std::string ligne;
    VERIFIE(
        plateforme::ligneDeCommande("C:\\Windows\\system32\\msiexec.exe", {"/i", "C:\\a b\\c.msi"}, ligne));
    COMPARE(ligne, std::string("\"C:\\Windows\\system32\\msiexec.exe\" /i \"C:\\a b\\c.msi\""));
    COMPARE(plateforme::ligneDeCommande("C:\\a\"b.exe", {}, ligne), false);
    COMPARE(plateforme::ligneDeCommande("", {}, ligne), false);
}

CAS(paquetNonSigneRefuse)
{
    if (!essai::existe(essai::donnee("avec-version.dll")))
        SAUTE("avec-version.dll absent : windres et ld de MinGW manquaient à la construction");
    std::string detail;
    COMPARE(plateforme::verifieSignature(essai::donnee("avec-version.dll"), essai::donnee("ac.pem"), detail),
            false);
    VERIFIE(!detail.empty());
#ifdef _WIN32
    // TRUST_E_NOSIGNATURE
    VERIFIE_MSG(detail.find("0x800b0100") != std::string::npos, detail);
#endif
    essai::RepertoireTemporaire r;
    COMPARE(plateforme::verifieSignature(r / "absent.msi", essai::donnee("ac.pem"), detail), false);
    VERIFIE(!detail.empty());
}

CAS(paquetAltereRefuse)
{
    if (!essai::existe(essai::donnee("altere.dll")))
        SAUTE("fichiers signés absents : osslsigncode ou openssl manquait à la construction");
    std::string detail;
    COMPARE(plateforme::verifieSignature(essai::donnee("altere.dll"), essai::donnee("ac.pem"), detail),
            false);
    VERIFIE(!detail.empty());
}

CAS(paquetSigneSelonLAutorite)
{
    if (!essai::existe(essai::donnee("signe.dll")))
        SAUTE("fichiers signés absents : osslsigncode ou openssl manquait à la construction");
#ifdef _WIN32
    SAUTE("la confiance d'une racine dépend des magasins du système ; Wine 8 ne la vérifie pas");
#else
    std::string detail;
    VERIFIE_MSG(plateforme::verifieSignature(essai::donnee("signe.dll"), essai::donnee("ac.pem"), detail),
                detail);
    COMPARE(plateforme::verifieSignature(essai::donnee("signe.dll"), essai::donnee("autre-ac.pem"), detail),
            false);
    VERIFIE(!detail.empty());
    COMPARE(plateforme::verifieSignature(essai::donnee("signe.dll"), "", detail), false);
#endif
}
