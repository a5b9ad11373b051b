// Stand-in de zerclw32.dll, la bibliothèque cliente du gestionnaire d'accès aux lecteurs.
//
// Script zerclw32.txt, une directive par ligne (# commente) :
//   version <4 caractères>        version globale rendue par LireVersion
//   entree <type> <4 caractères>  une entrée de la table des versions, dans l'ordre voulu
//   nombre <n>                    nombre d'entrées annoncé par LireVersion (défaut : celles écrites)
//   statut <Fonction> <valeur>    statut rendu par LireVersion, ou par une fonction de session
//                                 pour toutes les ressources
//   ressource <nom> [session=n] [ouvrir=s] [occupe=n] [debut=s] [identifiant=n] [echange=s]
//             [reponse=<hexa>] [fin=s] [fermer=s]
//                                 réponses pour la ressource : numéro de session (défaut : rang
//                                 + 1), statut d'OuvrirSession, nombre de réponses 4 de
//                                 DebutExclusivite avant la sienne, identifiant d'exclusivité
//                                 (défaut : session + 100), statut et octets de réponse d'Echange,
//                                 statuts de FinExclusivite et de FermerSession.
// Chaque appel reçu est écrit dans zerclw32.journal.
#include "faute.h"
#include "scriptsimulateur.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using simulateur::hexa16;
using simulateur::journalise;
using simulateur::Ligne;

namespace {

// What one open session remembers between calls. The identifier is fixed at opening, before any
// exclusivity is asked for, and occupesRendus counts the busy replies already given.
struct Session {
    std::string ressource;
    unsigned occupesRendus = 0;
    std::uint16_t identifiant = 0;
};

// The state shared by the session functions, keyed by session number and built at first use.
// OuvrirSession fills it, FermerSession removes from it, and the others look their session up in
// it.
std::map<std::uint16_t, Session>& sessions()
{
    static std::map<std::uint16_t, Session> s;
    return s;
}

// La ligne "ressource" du nom donné, et son rang parmi les ressources du script.
const Ligne* ressource(const std::vector<Ligne>& script, const std::string& nom, unsigned* rang = nullptr)
{
    // Counts only the "ressource" lines that carry a name, so other directives between them do not
    // shift the rank. The second such line has rank 1, hence default session 2.
    unsigned i = 0;
    for (const Ligne& l : script) {
        if (l.motCle != "ressource" || l.valeurs.empty())
            continue;
        if (l.valeurs[0] == nom) {
            if (rang)
                *rang = i;
            // Points into the script vector, so the caller must keep that vector alive while it
            // uses the line.
            return &l;
        }
        ++i;
    }
    return nullptr;
}

// Statut d'une fonction de session : l'option de la ressource, sinon la ligne "statut", sinon 0.
std::uint16_t statutRessource(const std::vector<Ligne>& script, const Ligne* r, const char* option,
                              const char* fonction)
{
    // The option wins as soon as it is present, even with a value that is not a number, which then
    // reads as 0.
    if (r && r->aOption(option))
        return static_cast<std::uint16_t>(simulateur::nombre(r->option(option)));
    return simulateur::statut(script, fonction);
}

// Its one caller, FinExclusivite, can be compiled out, hence the attribute. If two sessions share
// an identifier, the one with the lowest session number is found, as the map is ordered.
[[maybe_unused]] Session* sessionParIdentifiant(std::uint16_t identifiant)
{
    for (auto& s : sessions()) {
        if (s.second.identifiant == identifiant)
            return &s.second;
    }
    return nullptr;
}

// Returned when the session or identifier received matches no open session; the scripted statuses
// are not consulted then.
constexpr std::uint16_t STATUT_INCONNU = 0x0001;

} // namespace

extern "C" {

#ifndef SANS_LireVersion
SIMULATEUR_EXPORTE std::uint16_t LireVersion(char* version, std::uint16_t* nombre, std::uint8_t* table)
{
    simulateur::fauteEventuelle("LireVersion");
    const auto script = simulateur::litScript();
    // The same parameter brings in the capacity of the table and takes out the number announced,
    // so it has to be read before it is overwritten.
    const unsigned capacite = *nombre;
    const std::uint16_t statut = simulateur::statut(script, "LireVersion");
    std::string ligne = "LireVersion nombre=" + std::to_string(capacite);
    // With a scripted error, none of the three outputs is touched.
    if (statut == 0) {
        std::memset(version, 0, 4);
        unsigned ecrites = 0;
        // -1 stands for no "nombre" line. A scripted number replaces the count as it is, so the
        // library can announce more or fewer entries than it wrote.
        long annonce = -1;
        for (const Ligne& l : script) {
            if (l.motCle == "version" && !l.valeurs.empty()) {
                // Four characters without a terminator; a shorter version keeps the zeros set
                // above.
                std::memcpy(version, l.valeurs[0].c_str(), std::min<std::size_t>(4, l.valeurs[0].size()));
            } else if (l.motCle == "nombre" && !l.valeurs.empty()) {
                annonce = static_cast<long>(simulateur::nombre(l.valeurs[0]));
            } else if (l.motCle == "entree" && l.valeurs.size() >= 2 && ecrites < capacite) {
                // Entries beyond the caller's capacity are dropped and not counted in ecrites.
                const auto type = static_cast<std::uint32_t>(simulateur::nombre(l.valeurs[0]));
                // An entry takes 8 bytes: the type, low byte first, then four characters padded
                // with zeros. Type 0x01020304 is written 04 03 02 01, and the third entry starts
                // at byte 16.
                std::uint8_t* e = table + ecrites * 8;
                e[0] = static_cast<std::uint8_t>(type);
                e[1] = static_cast<std::uint8_t>(type >> 8);
                e[2] = static_cast<std::uint8_t>(type >> 16);
                e[3] = static_cast<std::uint8_t>(type >> 24);
                std::memset(e + 4, 0, 4);
                std::memcpy(e + 4, l.valeurs[1].c_str(), std::min<std::size_t>(4, l.valeurs[1].size()));
                ++ecrites;
            }
        }
        *nombre = static_cast<std::uint16_t>(annonce >= 0 ? static_cast<unsigned long>(annonce) : ecrites);
        ligne += " -> nombre=" + std::to_string(*nombre);
    }
    journalise(ligne + " statut=" + hexa16(statut));
    return statut;
}
#endif

#ifndef SANS_OuvrirSession
SIMULATEUR_EXPORTE std::uint16_t OuvrirSession(const char* application, const char* nom,
                                               std::uint16_t* session, std::uint8_t* octet)
{
    const auto script = simulateur::litScript();
    unsigned rang = 0;
    // An unknown name is not refused here: r stays null, the session number is 0 and the status
    // comes from the "statut" line, or is 0.
    const Ligne* r = ressource(script, nom, &rang);
    const auto numero =
        static_cast<std::uint16_t>(r ? simulateur::nombre(r->option("session"), rang + 1) : 0);
    const std::uint16_t statut = statutRessource(script, r, "ouvrir", "OuvrirSession");
    // Built before *session is overwritten, so the journal shows the value the caller passed in.
    std::string ligne = std::string("OuvrirSession application=") + application + " ressource=" + nom +
                        " session=" + std::to_string(*session) + " octet=" + std::to_string(*octet);
    *session = numero;
    // Only a success registers the session, although the caller has received its number in both
    // cases.
    if (statut == 0) {
        Session s;
        s.ressource = nom;
        // Session 2 gets identifier 102 unless the script names another.
        s.identifiant =
            static_cast<std::uint16_t>(simulateur::nombre(r ? r->option("identifiant") : "", numero + 100u));
        // Opening a number that is already open replaces its entry and so restarts its count of
        // busy replies.
        sessions()[numero] = s;
    }
    journalise(ligne + " -> session=" + std::to_string(numero) + " statut=" + hexa16(statut));
    return statut;
}
#endif

#ifndef SANS_DebutExclusivite
SIMULATEUR_EXPORTE std::uint16_t DebutExclusivite(const char* texteSession, char* tampon1, char* tampon2,
                                                  std::uint16_t* identifiant)
{
    const auto script = simulateur::litScript();
    // At most 64 bytes are read, so a text without a terminator in that space is accepted.
    const std::string texte(texteSession, strnlen(texteSession, 64));
    std::string ligne = "DebutExclusivite texte=" + texte + " identifiant=" + std::to_string(*identifiant);
    // Each buffer must hold 128 bytes: 127 question marks and the terminator. They are filled
    // whatever the status.
    std::memset(tampon1, '?', 127);
    tampon1[127] = 0;
    std::memset(tampon2, '?', 127);
    tampon2[127] = 0;
    std::uint16_t statut = STATUT_INCONNU;
    unsigned numero = 0;
    char deuxPoints = 0;
    unsigned suffixe = 0;
    // The text must look like "2:0": a session number, a colon and a second number, which is
    // required but not used. The count test comes first because operator[] below would create a
    // missing session.
    if (std::sscanf(texte.c_str(), "%u%c%u", &numero, &deuxPoints, &suffixe) == 3 && deuxPoints == ':' &&
        sessions().count(static_cast<std::uint16_t>(numero)) != 0) {
        Session& s = sessions()[static_cast<std::uint16_t>(numero)];
        const Ligne* r = ressource(script, s.ressource);
        const unsigned occupe = static_cast<unsigned>(simulateur::nombre(r ? r->option("occupe") : "", 0));
        // With occupe=2, the first two calls return 4 and the third gets the scripted "debut"
        // status. The counter is not reset afterwards, so later calls on the same session are no
        // longer busy.
        if (s.occupesRendus < occupe) {
            ++s.occupesRendus;
            statut = 4;
        } else {
            statut = statutRessource(script, r, "debut", "DebutExclusivite");
            // The caller's identifier changes only on success; otherwise the journal shows the
            // value it came with.
            if (statut == 0)
                *identifiant = s.identifiant;
        }
    }
    journalise(ligne + " -> identifiant=" + std::to_string(*identifiant) + " statut=" + hexa16(statut));
    return statut;
}
#endif

#ifndef SANS_Echange
SIMULATEUR_EXPORTE std::uint16_t Echange(std::uint16_t session, std::uint16_t valeur,
                                         const std::uint8_t* commande, std::uint32_t* longueurCommande,
                                         std::uint8_t* reponse, std::uint32_t* longueurReponse)
{
    const auto script = simulateur::litScript();
    // The journal shows at most the first 64 bytes of the command; its full length is noted apart.
    const std::size_t lus = std::min<std::uint32_t>(*longueurCommande, 64);
    std::string ligne = "Echange session=" + std::to_string(session) + " valeur=" + hexa16(valeur) +
                        " commande=" + simulateur::hexa(commande, lus) +
                        " longueur=" + std::to_string(*longueurCommande) +
                        " longueurReponse=" + std::to_string(*longueurReponse);
    std::uint16_t statut = STATUT_INCONNU;
    const auto it = sessions().find(session);
    if (it != sessions().end()) {
        const Ligne* r = ressource(script, it->second.ressource);
        statut = statutRessource(script, r, "echange", "Echange");
        // Without a scripted reply, three zero bytes are sent back.
        const auto octets = simulateur::octetsHexa(r ? r->option("reponse", "000000") : "000000");
        // The length holds the size of the caller's buffer on entry and the bytes written on
        // return. A longer reply is cut, and the reply is written even when the scripted status is
        // an error.
        const std::size_t n = std::min<std::size_t>(octets.size(), *longueurReponse);
        std::memcpy(reponse, octets.data(), n);
        *longueurReponse = static_cast<std::uint32_t>(n);
    }
    journalise(ligne + " -> statut=" + hexa16(statut));
    return statut;
}
#endif

#ifndef SANS_FinExclusivite
SIMULATEUR_EXPORTE std::uint16_t FinExclusivite(std::uint16_t identifiant)
{
    const auto script = simulateur::litScript();
    std::uint16_t statut = STATUT_INCONNU;
    // The session keeps its identifier, so ending the same exclusivity twice gives the scripted
    // status both times.
    if (const Session* s = sessionParIdentifiant(identifiant))
        statut = statutRessource(script, ressource(script, s->ressource), "fin", "FinExclusivite");
    journalise("FinExclusivite identifiant=" + std::to_string(identifiant) + " -> statut=" + hexa16(statut));
    return statut;
}
#endif

#ifndef SANS_FermerSession
SIMULATEUR_EXPORTE std::uint16_t FermerSession(std::uint16_t session, std::uint16_t* identifiant)
{
    const auto script = simulateur::litScript();
    std::uint16_t statut = STATUT_INCONNU;
    const auto it = sessions().find(session);
    if (it != sessions().end()) {
        // Worked out before the erase, which destroys the resource name it depends on.
        statut = statutRessource(script, ressource(script, it->second.ressource), "fermer", "FermerSession");
        // The session goes away even when the scripted status is an error, so a second close
        // returns STATUT_INCONNU.
        sessions().erase(it);
    }
    // The identifier is only read for the journal, but the pointer must be valid.
    journalise("FermerSession session=" + std::to_string(session) +
               " identifiant=" + std::to_string(*identifiant) + " -> statut=" + hexa16(statut));
    return statut;
}
#endif

} // extern "C"
