/*
 * Collects test cases in a registry filled during static initialisation, then runs them one after
 * another from main, in a single process. Each case reports through a shared outcome and a stack
 * of row names, both reset before it starts, so a case that returns without reporting counts as
 * passed. Failures and skips are printed as they happen, and the totals decide the exit code.
 */
#include "cadre.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cadre {

namespace {

struct Cas {
    const char* nom;
    Fonction fonction;
};

// A function-local static is built on first use, so registrations from several source files work
// whatever order their globals are initialised in.
std::vector<Cas>& registre()
{
    static std::vector<Cas> r;
    return r;
}

enum class Issue { Reussi, Echoue, Saute };

Issue issueCourante = Issue::Reussi;
std::vector<std::string> lignes;

} // namespace

Inscription::Inscription(const char* nom, Fonction f)
{
    registre().push_back({nom, f});
}

Ligne::Ligne(const std::string& nom)
{
    lignes.push_back(nom);
}

Ligne::~Ligne()
{
    lignes.pop_back();
}

void echec(const char* fichier, int ligne, const std::string& message)
{
    issueCourante = Issue::Echoue;
    std::string contexte;
    for (const auto& l : lignes)
        contexte += "[" + l + "] ";
    std::fprintf(stdout, "   ECHEC %s%s:%d\n      %s\n", contexte.c_str(), fichier, ligne, message.c_str());
    std::fflush(stdout);
}

void saute(const std::string& raison)
{
    // A failure outranks a skip: skipping after a recorded failure leaves the case failed.
    if (issueCourante != Issue::Echoue)
        issueCourante = Issue::Saute;
    std::fprintf(stdout, "   SAUTE : %s\n", raison.c_str());
    std::fflush(stdout);
}

} // namespace cadre

// Sans argument : tous les cas ; sinon les cas nommés.
int main(int argc, char** argv)
{
#ifdef _WIN32
    // Un plantage doit donner un code de sortie, jamais une boîte de dialogue.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    using namespace cadre;
    int reussis = 0, echoues = 0, sautes = 0;
    for (const auto& c : registre()) {
        if (argc > 1) {
            bool choisi = false;
            for (int i = 1; i < argc; ++i)
                choisi = choisi || std::strcmp(argv[i], c.nom) == 0;
            if (!choisi)
                continue;
        }
        issueCourante = Issue::Reussi;
        lignes.clear();
        std::fprintf(stdout, "%s\n", c.nom);
        // Flushed before the call, so the name is already out if the case crashes the process.
        std::fflush(stdout);
        c.fonction();
        switch (issueCourante) {
        case Issue::Reussi:
            ++reussis;
            break;
        case Issue::Echoue:
            ++echoues;
            std::fprintf(stdout, "ECHEC : %s\n", c.nom);
            break;
        case Issue::Saute:
            ++sautes;
            break;
        }
    }
    std::fprintf(stdout, "Totaux : %d réussis, %d échoués, %d sautés\n", reussis, echoues, sautes);
    if (echoues > 0)
        return 1;
    // No pass and two skips give 77; one pass and two skips give 0.
    if (reussis == 0 && sautes > 0)
        return CODE_SAUTE;
    return 0;
}
