/*
 * Receives one posted report and answers with its receipt or with a refusal. A request passes in
 * turn through the rate limit, the key, the announced size and the body's encoding; the body is
 * then read piece by piece under a size limit, parsed by an Envoi and handed to the Depot, whose
 * outcome sets the status. attendCorps applies the key and size checks earlier, before a client
 * that asked first sends its body. The configuration and the Depot are held by reference and must
 * outlive the object.
 */
#include "reception.h"

#include "decompression.h"
#include "journal.h"
#include "reponses.h"

#include <QJsonObject>

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace {

// Un corps trop grand est lu jusqu'à ce multiple de la limite, sans être gardé, pour que le client
// reçoive le refus ; au-delà, la connexion est coupée.
constexpr std::size_t VIDANGE = 4;

// Also trims spaces and tabs at both ends; a text made only of them gives an empty string. The
// lambda takes an unsigned char because tolower is undefined for negative values.
std::string minuscules(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto debut = s.find_first_not_of(" \t");
    const auto fin = s.find_last_not_of(" \t");
    return debut == std::string::npos ? std::string() : s.substr(debut, fin - debut + 1);
}

// Deux textes comparés en un temps qui ne dépend pas de leur contenu.
bool egaux(const std::string& a, const std::string& b)
{
    // Hashing brings both texts to the same fixed length, which sodium_memcmp needs: keys of
    // different lengths can then be compared without an early exit.
    unsigned char ea[crypto_generichash_BYTES];
    unsigned char eb[crypto_generichash_BYTES];
    crypto_generichash(ea, sizeof ea, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
    crypto_generichash(eb, sizeof eb, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
    return sodium_memcmp(ea, eb, sizeof ea) == 0;
}

QString phraseTaille(qint64 max)
{
    return QStringLiteral("Le rapport dépasse la taille permise (%1 octets).").arg(max);
}

} // namespace

Reception::Reception(const ConfigurationAccueil& configuration, Depot& depot)
    : m_configuration(configuration), m_depot(depot), m_debit(configuration.debitParMinute)
{
}

bool Reception::cleValide(const httplib::Request& requete) const
{
    // With no key configured, requests are accepted without one.
    if (m_configuration.cleEnvoi.isEmpty())
        return true;
    // In "Bearer abc" the word takes indexes 0 to 5, the space is at 6 and the key starts at 7. A
    // header of 7 characters or fewer has no room for a key and is refused.
    const std::string entete = requete.get_header_value("Authorization");
    // « Bearer » sans tenir compte de la casse, une espace, la clé.
    if (entete.size() <= 7 || minuscules(entete.substr(0, 6)) != "bearer" || entete[6] != ' ')
        return false;
    return egaux(entete.substr(7), m_configuration.cleEnvoi.toStdString());
}

void Reception::refuseCle(httplib::Response& reponse) const
{
    reponse.set_header("WWW-Authenticate", "Bearer realm=\"veskor-accueil\"");
    reponses::erreur(reponse, 401, QStringLiteral("Clé de déploiement absente ou fausse."));
}

bool Reception::tailleAnnonceeRefusee(const httplib::Request& requete, httplib::Response& reponse) const
{
    if (!requete.has_header("Content-Length"))
        return false;
    // Only a size beyond VIDANGE times the limit is refused from the header alone. With a limit of
    // 10 MB, an announced 30 MB goes on to be read and refused by traite, while 41 MB is refused
    // here. A body sent without Content-Length is bounded only during the reading.
    const std::string texte = requete.get_header_value("Content-Length");
    const auto annonce = std::strtoull(texte.c_str(), nullptr, 10);
    if (annonce <= VIDANGE * static_cast<unsigned long long>(m_configuration.tailleMax))
        return false;
    reponses::erreur(reponse, 413, phraseTaille(m_configuration.tailleMax));
    return true;
}

int Reception::attendCorps(const httplib::Request& requete, httplib::Response& reponse)
{
    if (requete.path != CHEMIN)
        return 100;
    if (!cleValide(requete)) {
        refuseCle(reponse);
        return 401;
    }
    const std::string texte = requete.get_header_value("Content-Length");
    // The bound here is the limit itself, not its multiple: the client is still waiting for
    // permission, so there is no body to drain.
    if (!texte.empty() && std::strtoull(texte.c_str(), nullptr, 10) >
                              static_cast<unsigned long long>(m_configuration.tailleMax)) {
        reponses::erreur(reponse, 413, phraseTaille(m_configuration.tailleMax));
        return 413;
    }
    return 100;
}

void Reception::traite(const httplib::Request& requete, httplib::Response& reponse,
                       const httplib::ContentReader& lecteur)
{
    // httplib décompresserait le corps lui-même, sans limite de taille : l'en-tête lui est retiré avant
    // toute lecture, et le service décompresse à sa place, borné. La requête est un objet de httplib
    // que le gestionnaire reçoit en lecture seule mais qui ne l'est pas.
    const std::string codage = minuscules(requete.get_header_value("Content-Encoding"));
    const_cast<httplib::Request&>(requete).headers.erase("Content-Encoding");

    // Un refus avant la lecture du corps le lit quand même (sans le garder) : la connexion, gardée
    // pour la requête suivante, ne doit pas le prendre pour une requête.
    const std::size_t max = static_cast<std::size_t>(m_configuration.tailleMax);
    // Reads and drops the body, giving up once more than VIDANGE times the limit has arrived. The
    // early refusals below call it before they write their answer.
    auto vide = [&lecteur, max] {
        std::size_t n = 0;
        lecteur([&n, max](const char*, std::size_t k) {
            n += k;
            return n <= VIDANGE * max;
        });
    };
    int attente = 0;
    if (!m_debit.prend(requete.remote_addr, &attente)) {
        vide();
        reponse.set_header("Retry-After", std::to_string(attente));
        reponses::erreur(
            reponse, 429,
            QStringLiteral("Trop d'envois depuis cette adresse : réessayer dans %1 s.").arg(attente));
        return;
    }
    if (!cleValide(requete)) {
        vide();
        refuseCle(reponse);
        return;
    }
    if (tailleAnnonceeRefusee(requete, reponse))
        return;

    // A null pointer means the body is taken as it comes; otherwise the same limit applies to the
    // decompressed size.
    std::unique_ptr<Decompression> decompression;
    if (codage == "gzip" || codage == "x-gzip" || codage == "deflate") {
        decompression = std::make_unique<Decompression>(max);
    } else if (!codage.empty() && codage != "identity") {
        vide();
        reponses::erreur(reponse, 415,
                         QStringLiteral("Codage du corps non pris en charge : %1 (gzip seulement).")
                             .arg(QString::fromStdString(codage)));
        return;
    }

    std::string corps;
    std::size_t brut = 0;
    bool trop = false;
    bool illisible = false;
    const bool lu = lecteur([&](const char* donnees, std::size_t n) {
        // brut counts the bytes as received, before decompression, and stops the reading beyond
        // the multiple. Once the body is known to be too large or unreadable, the callback still
        // returns true, so the rest is read and dropped and the client can get its answer.
        brut += n;
        if (brut > VIDANGE * max) {
            trop = true;
            return false;
        }
        if (trop || illisible)
            return true;
        if (decompression) {
            const Decompression::Etat e = decompression->ajoute(donnees, n, corps);
            trop = e == Decompression::Etat::TropGrand;
            illisible = e == Decompression::Etat::Illisible;
        } else if (corps.size() + n > max) {
            trop = true;
        } else {
            corps.append(donnees, n);
        }
        // The swap gives the memory back at once, where clear() may keep the capacity during the
        // rest of the reading.
        if (trop)
            std::string().swap(corps);
        return true;
    });
    // Tested before lu: stopping the reading from the callback makes the reader fail too, and the
    // client would get 400 instead of 413.
    if (trop) {
        reponses::erreur(reponse, 413, phraseTaille(m_configuration.tailleMax));
        return;
    }
    if (!lu) {
        reponses::erreur(reponse, 400, QStringLiteral("Le corps de la requête est incomplet."));
        return;
    }
    // termine is reached only for a compressed body read to its end; it reveals a stream that
    // stopped before its own end.
    if (illisible || (decompression && decompression->termine() != Decompression::Etat::Fini)) {
        reponses::erreur(reponse, 400, QStringLiteral("Le corps compressé est illisible ou tronqué."));
        return;
    }

    Envoi envoi;
    // fromRawData does not copy: corps must stay in place and unchanged until lit has returned.
    const QString faute = envoi.lit(QByteArray::fromRawData(corps.data(), static_cast<int>(corps.size())));
    if (!faute.isEmpty()) {
        reponses::erreur(reponse, 400, faute);
        return;
    }
    // The text is no longer needed, so its memory is given back before the wait on the database.
    std::string().swap(corps);
    const Depot::Depose depose = m_depot.depose(envoi);
    switch (depose.issue) {
    case Base::Issue::Fait:
        reponse.set_header("Location", "/rapports/" + depose.recu.toStdString());
        // A report already received gets 200 and its receipt, a new one 201, so a client that
        // repeats a send after a lost answer still learns the receipt.
        reponses::json(reponse, depose.dejaRecu ? 200 : 201,
                       QJsonObject{{QStringLiteral("recu"), depose.recu}, {QStringLiteral("id"), envoi.id}});
        journal::precise(depose.recu.toStdString() + (depose.dejaRecu ? " (déjà reçu)" : ""));
        return;
    case Base::Issue::Injoignable:
        journal::precise("base injoignable : " + depose.message.toStdString());
        reponse.set_header("Retry-After", "30");
        reponses::erreur(reponse, 503,
                         QStringLiteral("La base de l'assistance ne répond pas : le rapport n'est pas gardé, "
                                        "réessayer plus tard."));
        return;
    case Base::Issue::Erreur:
    case Base::Issue::Conflit:
        journal::precise("erreur de la base : " + depose.message.toStdString());
        reponses::erreur(reponse, 500, QStringLiteral("Erreur du service : le rapport n'est pas gardé."));
        return;
    }
}
