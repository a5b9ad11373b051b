/*
 * Writes the service's log to standard output, one line for each finished request or free message.
 * The state of a request sits in thread-local variables: debut starts the clock and empties the
 * note, precise sets the note, and ligne prints both and clears them, so the three must run in
 * that order on the same thread. The mutex covers only the output itself and keeps lines from
 * different threads whole.
 */
#include "journal.h"

#include <QDateTime>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

thread_local std::chrono::steady_clock::time_point t_debut;
thread_local bool t_commence = false;
thread_local std::string t_note;
std::mutex g_sortie;

std::string maintenant()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

void ecrit(const std::string& ligne)
{
    const std::lock_guard<std::mutex> verrou(g_sortie);
    std::fputs(ligne.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Le chemin tel quel, sans caractère de contrôle : une ligne du journal reste une ligne.
std::string chemin(const std::string& p)
{
    std::string r;
    r.reserve(p.size());
    // The cast to unsigned matters: where char is signed, the bytes of an accented UTF-8 letter
    // are negative and would all become '?'.
    for (const char c : p)
        r += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return r;
}

// Un texte sur une seule ligne : les fins de ligne des messages de la base deviennent " | ".
std::string uneLigne(const std::string& texte)
{
    std::string t;
    for (const char c : texte) {
        if (c == '\n')
            t += " | ";
        else if (c != '\r')
            t += c;
    }
    return t;
}

} // namespace

namespace journal {

void debut()
{
    t_debut = std::chrono::steady_clock::now();
    t_commence = true;
    t_note.clear();
}

void precise(const std::string& note)
{
    t_note = note;
}

void ligne(const httplib::Request& requete, const httplib::Response& reponse)
{
    char duree[32] = "-";
    // Without a debut on this thread the duration stays "-", rather than being counted from an
    // older request.
    if (t_commence) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_debut).count();
        std::snprintf(duree, sizeof duree, "%.1f ms", ms);
    }
    std::string l = maintenant() + ' ' + (requete.remote_addr.empty() ? "-" : requete.remote_addr) + ' ' +
                    (requete.method.empty() ? "-" : chemin(requete.method)) + ' ' +
                    (requete.path.empty() ? "-" : chemin(requete.path)) + ' ' +
                    std::to_string(reponse.status) + ' ' + duree;
    if (!t_note.empty())
        l += ' ' + uneLigne(t_note);
    ecrit(l);
    // The thread goes on to other requests, which must not inherit this clock or note.
    t_commence = false;
    t_note.clear();
}

void message(const std::string& texte)
{
    ecrit(maintenant() + ' ' + uneLigne(texte));
}

} // namespace journal
