/*
 * Builds the HTTPS server, connects its routes to the report reception and the counter pages, and
 * runs it. ecoute loads the certificate, installs the handlers and binds the port; sert then
 * blocks while serving, until arrete is called. Each routed request first meets the pre-routing
 * handler, which starts its log entry, then a route, and the error handler if its status is an
 * error; the logger closes the entry. Interne owns the objects that the handlers reach through
 * captured pointers.
 */
#include "serveur.h"

#include "base.h"
#include "depot.h"
#include "guichet.h"
#include "journal.h"
#include "reception.h"
#include "reponses.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <thread>

namespace {
constexpr unsigned long long FORMULAIRE_MAX = 64 * 1024;
} // namespace

// The order of the members counts: they are built in the order of declaration, so depot exists
// before reception receives a reference to it. They are destroyed in reverse, so the server and
// its handlers go before the objects they use. The configuration and the base are references and
// must outlive the service.
struct ServiceAccueil::Interne {
    Interne(const ConfigurationAccueil& c, Base& b)
        : configuration(c), base(b), depot(b), reception(c, depot), guichet(c, b)
    {
    }

    void configure(httplib::Server& s);

    const ConfigurationAccueil& configuration;
    Base& base;
    Depot depot;
    Reception reception;
    Guichet guichet;
    std::unique_ptr<httplib::SSLServer> serveur;
};

void ServiceAccueil::Interne::configure(httplib::Server& s)
{
    const std::size_t fils = static_cast<std::size_t>(nombreFils());
    // httplib calls this function when it starts to listen and deletes the pool itself.
    s.new_task_queue = [fils] {
        return new httplib::ThreadPool(fils);
    };
    // Une connexion sert plusieurs requêtes (un navigateur y prend la page puis son style), mais ne
    // garde pas son fil plus de deux secondes sans requête : les fils servent une connexion chacun.
    s.set_keep_alive_max_count(100);
    s.set_keep_alive_timeout(2);
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
    // The same multiple as VIDANGE in the reception: a lower limit would make httplib cut off
    // bodies that Reception::traite means to read through and refuse with its own phrase.
    s.set_payload_max_length(4 * static_cast<std::size_t>(configuration.tailleMax));
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    // SO_REUSEADDR seulement : httplib ajoute SO_REUSEPORT, qui laisserait un autre processus écouter
    // sur le même port et prendre une partie des requêtes.
    s.set_socket_options([](int socket) {
        const int oui = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    });

    // Runs before the choice of a route and before the body is read. Handled ends the request with
    // the answer written here; Unhandled lets it go on to its route.
    s.set_pre_routing_handler([](const httplib::Request& requete, httplib::Response& reponse) {
        journal::debut();
        // Les formulaires du guichet sont petits : un grand corps n'est pas lu.
        if (requete.method == "POST" && requete.path != Reception::CHEMIN &&
            std::strtoull(requete.get_header_value("Content-Length").c_str(), nullptr, 10) > FORMULAIRE_MAX) {
            reponse.status = 413;
            reponse.set_content("Formulaire trop grand.\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_logger([](const httplib::Request& requete, const httplib::Response& reponse) {
        journal::ligne(requete, reponse);
    });
    s.set_expect_100_continue_handler([this](const httplib::Request& requete, httplib::Response& reponse) {
        return reception.attendCorps(requete, reponse);
    });

    // The form with a ContentReader leaves the body unread until the handler asks for it, which
    // lets the reception limit it and decompress it itself.
    s.Post(Reception::CHEMIN,
           [this](const httplib::Request& requete, httplib::Response& reponse,
                  const httplib::ContentReader& lecteur) { reception.traite(requete, reponse, lecteur); });
    guichet.installe(s);

    // Les refus que httplib écrit lui-même (requête mal formée, adresse inconnue) : une phrase aussi.
    s.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& requete, httplib::Response& reponse) {
            // A body already present comes from a route or a check that wrote its own refusal; it
            // is kept as it is.
            if (!reponse.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            QString phrase;
            switch (reponse.status) {
            case 404:
                phrase = QStringLiteral("Adresse inconnue.");
                break;
            case 413:
                phrase = QStringLiteral("Requête trop grande.");
                break;
            default:
                phrase = QStringLiteral("Requête refusée (%1).").arg(reponse.status);
                break;
            }
            const int statut = reponse.status;
            // Paths under /api/ get the JSON form of the refusal, the others a line of plain text.
            if (requete.path.rfind("/api/", 0) == 0)
                reponses::erreur(reponse, statut, phrase);
            else
                reponse.set_content(phrase.toStdString() + "\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& reponse, std::exception_ptr e) {
        // Rethrowing is the way to get at the exception's type. Its text goes only to the log; the
        // client gets a general phrase.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            journal::precise(std::string("exception : ") + x.what());
        } catch (...) {
            journal::precise("exception");
        }
        reponses::erreur(reponse, 500, QStringLiteral("Erreur du service."));
    });
}

ServiceAccueil::ServiceAccueil(const ConfigurationAccueil& configuration, Base& base)
    : m(std::make_unique<Interne>(configuration, base))
{
}

ServiceAccueil::~ServiceAccueil() = default;

// Binds without serving yet: on success the port is known and sert can be called. Each failure
// returns a phrase that names the settings concerned.
QString ServiceAccueil::ecoute()
{
    const ConfigurationAccueil& c = m->configuration;
    m->serveur =
        std::make_unique<httplib::SSLServer>(c.certificat.toUtf8().constData(), c.cle.toUtf8().constData());
    if (!m->serveur->is_valid())
        return QStringLiteral(
                   "[HTTPS] certificat et [HTTPS] cle : le certificat %1 ou la clé %2 ne se chargent "
                   "pas, ou ne vont pas ensemble.")
            .arg(c.certificat, c.cle);
    m->configure(*m->serveur);
    const std::string adresse = c.adresse.toStdString();
    // bind_to_any_port returns the port picked by the system, or a negative value on failure; the
    // other branch is brought to the same convention, so one test covers both.
    if (c.port == 0) {
        m_port = m->serveur->bind_to_any_port(adresse);
    } else {
        m_port = m->serveur->bind_to_port(adresse, c.port) ? c.port : -1;
    }
    if (m_port <= 0)
        return QStringLiteral(
                   "[HTTPS] adresse et [HTTPS] port : impossible d'écouter sur %1 port %2 (adresse "
                   "inconnue de cette machine, ou port déjà pris).")
            .arg(c.adresse)
            .arg(c.port);
    return QString();
}

bool ServiceAccueil::sert()
{
    // False as well when ecoute has not created a server.
    return m->serveur && m->serveur->listen_after_bind();
}

void ServiceAccueil::arrete()
{
    if (m->serveur)
        m->serveur->stop();
}

int ServiceAccueil::nombreFils()
{
    // hardware_concurrency may return 0 when the number is unknown, and the floor of 16 covers
    // that. Two cores also give 16, eight cores give 32.
    return static_cast<int>(std::max(16u, 4 * std::thread::hardware_concurrency()));
}
