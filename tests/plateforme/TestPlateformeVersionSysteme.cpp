// Version du système : GetVersionExW et SM_SERVERR2 sous Windows (préfixe Wine par défaut, puis
// Wine réglé en winxp64 pour un programme) ; ailleurs, les valeurs du registre du poste.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#ifdef _WIN32
#include "chaines.h"
#endif

namespace {

// Gives "major.minor type R2 service-pack" on one line. The space before the service pack is kept
// even when there is none, hence expected values such as "6.1 3 1 " that end with a space.
std::string texte(const plateforme::VersionSysteme& v)
{
    return std::to_string(v.majeur) + "." + std::to_string(v.mineur) + " " + std::to_string(v.typeProduit) +
           " " + (v.serveurR2 ? "1" : "0") + " " + v.servicePack;
}

} // namespace

#ifdef _WIN32

CAS(versionDuPrefixeParDefaut)
{
    const plateforme::VersionSysteme v = plateforme::versionSysteme();
    if (!essai::sousWine()) {
        // On a real Windows the exact version depends on the machine, so only a lower bound is
        // checked before the case is skipped.
        VERIFIE(v.majeur >= 5);
        SAUTE("hors de Wine, la version attendue est celle du poste");
    }
    // Le préfixe par défaut de Wine 8 : Windows 7 SP1, poste de travail.
    COMPARE(texte(v), std::string("6.1 1 0 Service Pack 1"));
}

CAS(versionSousWineReglePourWinxp64)
{
    if (!essai::sousWine())
        SAUTE("le réglage de version par programme est propre à Wine");
    // Le réglage par programme de Wine (AppDefaults) ne touche que l'exécutable nommé, pas les
    // autres tests qui partagent le préfixe.
    essai::RepertoireTemporaire r;
    // The process number makes the name, and therefore the registry key, different for each test
    // process running at the same time.
    const std::string nom = "veskor_version_" + std::to_string(plateforme::idProcessusCourant()) + ".exe";
    VERIFIE(essai::copie(essai::aide("version_systeme"), r / nom));
    const std::wstring cle = L"Software\\Wine\\AppDefaults\\" + plateforme::win::large(nom);
    HKEY h = nullptr;
    VERIFIE(RegCreateKeyExW(HKEY_CURRENT_USER, cle.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h,
                            nullptr) == ERROR_SUCCESS);
    const wchar_t version[] = L"winxp64";
    // The size is in bytes and includes the final zero: 8 characters of 2 bytes, 16 in all. The
    // value must be written before the child is launched, since it is there for that child.
    RegSetValueExW(h, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(h);
    essai::Enfant enfant;
    const bool lance = enfant.lance(r / nom, {r / "version.txt"});
    // A failed launch yields a default Fin instead of leaving the case, so the key is still
    // removed below.
    const essai::Fin fin = lance ? enfant.attendsFin(60000) : essai::Fin{};
    // The key is removed before any check on the child, so a failed launch or a wrong result does
    // not leave it in the prefix. Neither result is checked.
    RegDeleteTreeW(HKEY_CURRENT_USER, cle.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, cle.c_str());
    VERIFIE(lance);
    VERIFIE(fin.finie);
    COMPARE(fin.code, 0);
    const auto o = essai::lit(r / "version.txt");
    VERIFIE(o.has_value());
    // 5.2 with product type 1 is XP 64-bit, a workstation that shares its number with Server 2003.
    // It differs from the prefix's 6.1, which shows that the per-program setting was applied.
    COMPARE(std::string(o->begin(), o->end()), std::string("5.2 1 0 Service Pack 2"));
}

#else

CAS(versionLueDuRegistreDuPoste)
{
    const std::string cle = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\r\n";
    struct L {
        const char* nom;
        std::string valeurs;
        std::string attendu;
    };
    // The rows fix the rules: a missing InstallationType means a workstation (1), and the DWORD
    // numbers win over "6.3". A major number alone gets minor 0. An unreadable version gives 0.0
    // and drops the service pack too, and 12345678901 is refused because it exceeds 32 bits.
    const std::vector<L> lignes{
        {"XP SP3", "\"CurrentVersion\"=\"5.1\"\r\n\"CSDVersion\"=\"Service Pack 3\"\r\n",
         "5.1 1 0 Service Pack 3"},
        {"Serveur 2003 R2",
         "\"CurrentVersion\"=\"5.2\"\r\n\"ProductName\"=\"Microsoft Windows Server 2003 R2\"\r\n"
         "\"InstallationType\"=\"Server\"\r\n\"CSDVersion\"=\"Service Pack 2\"\r\n",
         "5.2 3 1 Service Pack 2"},
        {"Seven SP1",
         "\"CurrentVersion\"=\"6.1\"\r\n\"ProductName\"=\"Windows 7 Professional\"\r\n"
         "\"InstallationType\"=\"Client\"\r\n\"CSDVersion\"=\"Service Pack 1\"\r\n",
         "6.1 1 0 Service Pack 1"},
        {"Serveur 2008 R2 sans service pack",
         "\"CurrentVersion\"=\"6.1\"\r\n\"ProductName\"=\"Windows Server 2008 R2 Standard\"\r\n"
         "\"InstallationType\"=\"Server Core\"\r\n",
         "6.1 3 1 "},
        {"Dix : numéros en DWORD prioritaires",
         "\"CurrentVersion\"=\"6.3\"\r\n\"CurrentMajorVersionNumber\"=dword:0000000a\r\n"
         "\"CurrentMinorVersionNumber\"=dword:00000000\r\n\"ProductName\"=\"Windows 10 Pro\"\r\n",
         "10.0 1 0 "},
        {"majeur sans mineur", "\"CurrentMajorVersionNumber\"=dword:0000000a\r\n", "10.0 1 0 "},
        {"rien", "", "0.0 1 0 "},
        {"version illisible", "\"CurrentVersion\"=\"six\"\r\n\"CSDVersion\"=\"Service Pack 1\"\r\n",
         "0.0 1 0 "},
        {"version sans point", "\"CurrentVersion\"=\"6\"\r\n", "0.0 1 0 "},
        {"version trop grande", "\"CurrentVersion\"=\"6.12345678901\"\r\n", "0.0 1 0 "},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        essai::RepertoireTemporaire r;
        // Declared after the directory, so it is destroyed first, while the directory it points
        // into still exists. The file itself must be written before versionSysteme is called.
        essai::Variable registre("VESKOR_REGISTRE", r / "registre.reg");
        VERIFIE(essai::ecrit(r / "registre.reg",
                             "Windows Registry Editor Version 5.00\r\n\r\n" + cle + l.valeurs));
        COMPARE(texte(plateforme::versionSysteme()), l.attendu);
    }
}

CAS(magasinAbsentVersionInconnue)
{
    essai::RepertoireTemporaire r;
    essai::Variable registre("VESKOR_REGISTRE", r / "absent.reg");
    // A store that cannot be found is no error for the caller: major 0 stands for an unknown
    // version.
    COMPARE(plateforme::versionSysteme().majeur, 0u);
}

#endif
