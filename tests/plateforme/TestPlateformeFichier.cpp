// Lecture d'un fichier ordinaire : taille, lecture à une position, fin de fichier, et refus de tout
// ce qui n'en est pas un (répertoire, périphérique, tube) sans jamais bloquer ni lire sans fin.
#include "cadre.h"
#include "outils.h"
#include "plateforme.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using plateforme::FichierLu;
using plateforme::LectureFichier;

namespace {

std::string texte(const std::vector<std::uint8_t>& o)
{
    return std::string(o.begin(), o.end());
}

} // namespace

CAS(fichierOrdinaireLuAUnePosition)
{
    essai::RepertoireTemporaire r;
    VERIFIE(essai::ecrit(r / "journal.txt", std::string("ligne 1\nligne 2\nfin\n")));
    FichierLu f;
    COMPARE(f.ouvre(r / "journal.txt"), FichierLu::Ouverture::Ouvert);
    COMPARE(f.taille(), std::uint64_t{20});
    std::vector<std::uint8_t> o;
    VERIFIE(f.lit(8, 7, o));
    COMPARE(texte(o), std::string("ligne 2"));
    // Au-delà de la fin : ce qui reste, puis rien.
    VERIFIE(f.lit(16, 100, o));
    COMPARE(texte(o), std::string("fin\n"));
    VERIFIE(f.lit(40, 10, o));
    COMPARE(o.size(), std::size_t{0});
}

CAS(ceQuiNEstPasUnFichierOrdinaire)
{
    essai::RepertoireTemporaire r;
    VERIFIE(essai::creeRepertoire(r / "dossier"));
    struct L {
        const char* nom;
        std::string chemin;
        FichierLu::Ouverture attendu;
    };
    std::vector<L> lignes{
        {"absent", r / "absent.txt", FichierLu::Ouverture::Absent},
        {"répertoire absent", r / "nulle-part/absent.txt", FichierLu::Ouverture::Absent},
        {"répertoire", r / "dossier", FichierLu::Ouverture::PasOrdinaire},
    };
#ifdef _WIN32
    lignes.push_back({"périphérique NUL", "NUL", FichierLu::Ouverture::PasOrdinaire});
#else
    lignes.push_back({"/dev/zero", "/dev/zero", FichierLu::Ouverture::PasOrdinaire});
    VERIFIE(symlink("/dev/zero", (r / "zero.log").c_str()) == 0);
    lignes.push_back({"lien vers /dev/zero", r / "zero.log", FichierLu::Ouverture::PasOrdinaire});
    // Un tube sans écrivain : l'ouvrir en lecture bloquerait pour toujours.
    VERIFIE(mkfifo((r / "tube.log").c_str(), 0600) == 0);
    lignes.push_back({"tube nommé", r / "tube.log", FichierLu::Ouverture::PasOrdinaire});
#endif
    for (const auto& l : lignes) {
        cadre::Ligne ligne(l.nom);
        FichierLu f;
        COMPARE(f.ouvre(l.chemin), l.attendu);
        VERIFIE(!f.erreur().empty());
        std::vector<std::uint8_t> o;
        COMPARE(f.lit(0, 16, o), false);
    }
}

CAS(lectureEntiereBornee)
{
    essai::RepertoireTemporaire r;
    VERIFIE(essai::ecrit(r / "petit.ini", std::string(100, 'a')));
    std::vector<std::uint8_t> o;
    std::string erreur;
    COMPARE(plateforme::litFichierOrdinaire(r / "petit.ini", 100, o, erreur), LectureFichier::Lu);
    COMPARE(o.size(), std::size_t{100});
    COMPARE(plateforme::litFichierOrdinaire(r / "petit.ini", 99, o, erreur), LectureFichier::TropGrand);
    VERIFIE(o.empty());
    VERIFIE(!erreur.empty());
    COMPARE(plateforme::litFichierOrdinaire(r / "absent.ini", 100, o, erreur), LectureFichier::Absent);
    VERIFIE(essai::ecrit(r / "vide.ini", std::string()));
    COMPARE(plateforme::litFichierOrdinaire(r / "vide.ini", 100, o, erreur), LectureFichier::Lu);
    VERIFIE(o.empty());
#ifndef _WIN32
    COMPARE(plateforme::litFichierOrdinaire("/dev/zero", 100, o, erreur), LectureFichier::PasOrdinaire);
    // /proc annonce une taille nulle : le contenu est lu jusqu'à sa fin, dans la limite.
    COMPARE(plateforme::litFichierOrdinaire("/proc/self/status", 1 << 20, o, erreur), LectureFichier::Lu);
    VERIFIE(texte(o).find("Pid:") != std::string::npos);
    COMPARE(plateforme::litFichierOrdinaire("/proc/self/status", 10, o, erreur), LectureFichier::TropGrand);
    VERIFIE(o.empty());
#endif
}
