// Environnement : variables, répertoire de l'application, replis de TEMP et USERPROFILE.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#ifdef _WIN32
#include "chaines.h"
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

using essai::Variable;

// An unset variable and an empty name both read as the empty string, so a caller of variable()
// cannot tell "unset" from "empty". The value mixes accents with the euro sign, which Latin-1
// lacks, so a lossy conversion on the way in or out would show.
CAS(variableDefinieEtAbsente)
{
    Variable v("VESKOR_ESSAI_VARIABLE", std::string("Hôpital Saint-Éloi €"));
    COMPARE(plateforme::variable("VESKOR_ESSAI_VARIABLE"), std::string("Hôpital Saint-Éloi €"));
    Variable absente("VESKOR_ESSAI_ABSENTE", std::nullopt);
    COMPARE(plateforme::variable("VESKOR_ESSAI_ABSENTE"), std::string());
    COMPARE(plateforme::variable(""), std::string());
}

CAS(separateurEtRepertoireApplication)
{
#ifdef _WIN32
    COMPARE(plateforme::separateurNatif(), '\\');
#else
    COMPARE(plateforme::separateurNatif(), '/');
#endif
    const std::string app = plateforme::repertoireApplication();
    VERIFIE(!app.empty());
    // With no trailing separator, a caller can append one and a file name without doubling it.
    VERIFIE(app.back() != plateforme::separateurNatif());
    // Le répertoire rendu est celui de ce test : l'exécutable s'y trouve.
    VERIFIE_MSG(
        essai::existe(essai::joint(app, "TestPlateformeEnvironnement" + essai::extensionExecutable())), app);
}

CAS(texteDansLEncodageDuSysteme)
{
    struct L {
        const char* nom;
        std::string utf8;
        std::string attendu;
    };
    // Input is UTF-8 and output has one byte per character: C3 A8 becomes E8. A character the
    // encoding lacks gives one '?' whatever its length, so the three bytes E4 B8 AD yield "?" and
    // the four-byte U+1D11E, a surrogate pair in UTF-16, also yields a single one. The literal is
    // split before "b" because b is a hexadecimal digit and would be absorbed into the \x9E
    // escape.
    const std::vector<L> lignes{
        {"ASCII", "Zerna 5.20", "Zerna 5.20"},
        {"accents latins", "Probl\xC3\xA8me d'acc\xC3\xA8s", "Probl\xE8me d'acc\xE8s"},
        {"hors de l'encodage", "\xE4\xB8\xAD", "?"},
        {"hors du plan de base", "a\xF0\x9D\x84\x9E" "b", "a?b"},
        {"vide", "", ""},
    };
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        COMPARE(plateforme::versEncodageSysteme(l.utf8), l.attendu);
    }
#ifdef _WIN32
    COMPARE(std::string(plateforme::finDeLigne()), std::string("\r\n"));
    VERIFIE(!plateforme::registreEstUnMagasin());
#else
    COMPARE(std::string(plateforme::finDeLigne()), std::string("\n"));
    VERIFIE(plateforme::registreEstUnMagasin());
    // Une séquence abîmée ne fait pas sauter les octets qui la suivent.
    COMPARE(plateforme::versEncodageSysteme("a\xC3(b"), std::string("a?(b"));
    VERIFIE(!plateforme::noyauHote().version.empty());
#endif
}

#ifdef _WIN32

CAS(conversionsUtf8Utf16)
{
    using plateforme::win::etroit;
    using plateforme::win::large;
    struct L {
        const char* nom;
        std::string utf8;
        std::wstring utf16;
    };
    const std::vector<L> lignes{
        {"ASCII", "Zerna", L"Zerna"},
        {"accents", "H\xC3\xB4pital \xE2\x82\xAC", L"H\u00F4pital \u20AC"},
        {"hors du plan de base", "\xF0\x9D\x84\x9E", std::wstring{wchar_t(0xD834), wchar_t(0xDD1E)}},
        {"vide", "", L""},
    };
    // Each row must survive both directions. Invalid input is checked apart, since U+FFFD does not
    // convert back to the original byte.
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        VERIFIE(large(l.utf8) == l.utf16);
        COMPARE(etroit(l.utf16), l.utf8);
    }
    // Une séquence invalide devient U+FFFD au lieu de vider la chaîne.
    VERIFIE(large("a\xFF"
                  "b") == (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
    // The explicit length 3 keeps the NUL and the b; built from the pointer alone, the string
    // would stop at "a". The conversion must therefore go by the string's size, not by a
    // terminator.
    const std::wstring avecNul(L"a\0b", 3);
    COMPARE(etroit(avecNul), std::string("a\0b", 3));
}

CAS(tempRetombeSurTmpPuisSurLeProfil)
{
    essai::RepertoireTemporaire profil;
    Variable local("LOCALAPPDATA", profil / "Local");
    {
        // LOCALAPPDATA is already set here, so this also proves that TMP is preferred to it.
        Variable temp("TEMP", std::nullopt);
        Variable tmp("TMP", profil.chemin());
        COMPARE(plateforme::variable("TEMP"), profil.chemin());
    }
    Variable temp("TEMP", std::nullopt);
    Variable tmp("TMP", std::nullopt);
    // Le Temp des données locales, créé s'il manque.
    COMPARE(plateforme::variable("TEMP"), profil / "Local\\Temp");
    // The test creates neither Local nor Temp, so reading the variable must have made both levels.
    VERIFIE(essai::existe(profil / "Local\\Temp"));
    COMPARE(plateforme::variable("TMP"), profil / "Local\\Temp");
}

CAS(tempSansProfilResteVide)
{
    // The empty result needs a check by the caller before a path is built on it: appending
    // "\x.tmp" would otherwise name the root of the current drive.
    Variable temp("TEMP", std::nullopt);
    Variable tmp("TMP", std::nullopt);
    Variable local("LOCALAPPDATA", std::nullopt);
    Variable profil("USERPROFILE", std::nullopt);
    // Jamais le répertoire Windows partagé que GetTempPathW donnerait.
    COMPARE(plateforme::variable("TEMP"), std::string());
}

// Les noms que le système donne, pas ceux que l'environnement prétend.
CAS(nomsDuCompteEtDeLOrdinateur)
{
    // Real names differ from one machine to the next, so these decoys are what can be compared:
    // the answers must be non-empty and different from them.
    Variable compte("USERNAME", std::string("pas-le-compte"));
    Variable ordinateur("COMPUTERNAME", std::string("PAS-L-ORDINATEUR"));
    const std::string nom = plateforme::nomCompte();
    VERIFIE(!nom.empty());
    VERIFIE(nom != "pas-le-compte");
    const std::string poste = plateforme::nomOrdinateur();
    VERIFIE(!poste.empty());
    VERIFIE(poste != "PAS-L-ORDINATEUR");
}

CAS(userprofileRetombeSurHomedriveHomepath)
{
    Variable profil("USERPROFILE", std::nullopt);
    Variable lecteur("HOMEDRIVE", std::string("C:"));
    Variable chemin("HOMEPATH", std::string("\\users\\soignant"));
    COMPARE(plateforme::variable("USERPROFILE"), std::string("C:\\users\\soignant"));
}

#else

CAS(tempRetombeSurXdgRuntimeDir)
{
    // The runtime directory is returned as it is, with no subdirectory added, unlike the cache
    // fallback.
    essai::RepertoireTemporaire r;
    Variable temp("TEMP", std::nullopt);
    Variable xdg("XDG_RUNTIME_DIR", r.chemin());
    COMPARE(plateforme::variable("TEMP"), r.chemin());
    COMPARE(plateforme::variable("TMP"), r.chemin());
}

CAS(tempRetombeSurUnRepertoirePriveDuCache)
{
    essai::RepertoireTemporaire maison;
    Variable temp("TEMP", std::nullopt);
    Variable tmp("TMP", std::nullopt);
    Variable xdg("XDG_RUNTIME_DIR", std::nullopt);
    // HOME points into a temporary directory, so the user's real cache is left alone.
    Variable home("HOME", maison.chemin());
    const std::string attendu = maison / ".cache/veskor/tmp";
    COMPARE(plateforme::variable("TEMP"), attendu);
    struct stat st {};
    VERIFIE(stat(attendu.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    COMPARE(static_cast<unsigned>(st.st_mode & 0777), 0700u);
    // Des droits trop larges sont resserrés à la lecture suivante.
    chmod(attendu.c_str(), 0755);
    // Rights are checked on an existing directory too, not just at creation: 0755 must be back to
    // 0700 after this read.
    COMPARE(plateforme::variable("TEMP"), attendu);
    VERIFIE(stat(attendu.c_str(), &st) == 0);
    COMPARE(static_cast<unsigned>(st.st_mode & 0777), 0700u);
}

CAS(tempRefuseUnLienALaPlaceDuRepertoirePrive)
{
    essai::RepertoireTemporaire maison;
    essai::RepertoireTemporaire ailleurs;
    VERIFIE(essai::creeRepertoire(maison / ".cache/veskor"));
    // The link leads to a real directory, so the empty answer comes from the link itself.
    // Following it would put temporary files, and any change of rights, in the target.
    VERIFIE(symlink(ailleurs.chemin().c_str(), (maison / ".cache/veskor/tmp").c_str()) == 0);
    Variable temp("TEMP", std::nullopt);
    Variable tmp("TMP", std::nullopt);
    Variable xdg("XDG_RUNTIME_DIR", std::nullopt);
    Variable home("HOME", maison.chemin());
    COMPARE(plateforme::variable("TEMP"), std::string());
}

// Le poste décrit par l'environnement d'abord, la machine elle-même sinon.
CAS(nomsDuCompteEtDeLOrdinateur)
{
    {
        Variable compte("USERNAME", std::string("jdupont"));
        Variable ordinateur("COMPUTERNAME", std::string("CABINET-MARTIN"));
        COMPARE(plateforme::nomCompte(), std::string("jdupont"));
        COMPARE(plateforme::nomOrdinateur(), std::string("CABINET-MARTIN"));
    }
    Variable compte("USERNAME", std::nullopt);
    Variable ordinateur("COMPUTERNAME", std::nullopt);
    // The expected name comes from the account database for the real user id, so the test suits
    // whichever account runs it, provided that it has an entry there.
    const passwd* pw = getpwuid(getuid());
    VERIFIE(pw != nullptr);
    COMPARE(plateforme::nomCompte(), std::string(pw->pw_name));
    // A truncated host name may come back without a terminator; the zeroed buffer and the length
    // of 255 keep the last byte at 0.
    char hote[256] = {};
    VERIFIE(gethostname(hote, sizeof hote - 1) == 0);
    COMPARE(plateforme::nomOrdinateur(), std::string(hote));
}

CAS(userprofileRetombeSurHome)
{
    Variable profil("USERPROFILE", std::nullopt);
    Variable home("HOME", std::string("/home/soignant"));
    COMPARE(plateforme::variable("USERPROFILE"), std::string("/home/soignant"));
    // HOME is still set, so this shows that a defined USERPROFILE takes precedence. Locals are
    // destroyed in reverse order, so this setting ends before the earlier one on the same name.
    Variable defini("USERPROFILE", std::string("/profils/autre"));
    COMPARE(plateforme::variable("USERPROFILE"), std::string("/profils/autre"));
}

#endif
