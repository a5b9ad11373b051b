// Registre POSIX : un magasin .reg nommé par VESKOR_REGISTRE
// (par défaut $XDG_CONFIG_HOME/veskor/registre.reg). Un magasin absent est un registre vide.
#include "interne.h"
#include "magasinreg.h"
#include "plateforme.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plateforme {

namespace {

// Runs at every access, so a changed environment selects another store on the next call. A
// variable that is set but empty counts as unset: with both variables empty and HOME=/home/u, the
// path is /home/u/.config/veskor/registre.reg.
std::string cheminMagasin()
{
    const char* v = std::getenv("VESKOR_REGISTRE");
    if (v && *v)
        return v;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config) {
        base = config;
    } else {
        const char* maison = std::getenv("HOME");
        base = std::string(maison ? maison : "") + "/.config";
    }
    return base + "/veskor/registre.reg";
}

// Ce qui, du fichier, fait relire le magasin quand il change.
struct Empreinte {
    // An absent file keeps the zero fields, so two absent fingerprints compare equal and the empty
    // registry stays cached until a file appears.
    enum Genre { Absent, Ordinaire, Autre } genre = Absent;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t taille = 0;
    long long mtime = 0;
    // The inode is compared too: a file renamed over the store is noticed even if its size and
    // modification time are the same.
    bool operator==(const Empreinte& o) const
    {
        return genre == o.genre && dev == o.dev && ino == o.ino && taille == o.taille && mtime == o.mtime;
    }
};

Empreinte empreinte(const std::string& chemin)
{
    Empreinte e;
    struct stat st {};
    if (stat(chemin.c_str(), &st) != 0)
        return e;
    e.genre = S_ISREG(st.st_mode) ? Empreinte::Ordinaire : Empreinte::Autre;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.taille = st.st_size;
    // Seconds and nanoseconds are folded into one integer, so two writes within the same second
    // can still differ: 2 s and 5 ns give 2000000005.
    e.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return e;
}

// Guards the cache variables below. They describe one reading of one path and must be replaced
// together, which magasinCourant does.
std::mutex verrou;
std::string cheminEnCache;
Empreinte empreinteEnCache;
// Readers keep their own reference after the lock is released, so the object is replaced and not
// modified once it has been published here.
std::shared_ptr<MagasinReg> magasinEnCache;
EtatRegistre etatEnCache;
// Faux quand le fichier a un contenu qui n'a pas été lu en entier : le réécrire le perdrait.
bool ecrivableEnCache = true;

// True for a file of zero bytes as well, since all_of accepts an empty range.
bool sansContenu(const std::vector<std::uint8_t>& contenu)
{
    return std::all_of(contenu.begin(), contenu.end(),
                       [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Lit le magasin dans `m` ; rend la raison pour laquelle il n'a pas pu être lu, vide quand il l'a
// été. `ecrivable` dit si le remplacer ne perdrait rien.
std::string litMagasin(const std::string& chemin, MagasinReg& m, bool& ecrivable)
{
    // Starts from the cautious answer: an early return leaves the store closed to writing, and
    // only the paths where nothing would be lost set it to true.
    ecrivable = false;
    std::vector<std::uint8_t> contenu;
    std::string erreur;
    switch (litFichierOrdinaire(chemin, MagasinReg::TAILLE_MAX, contenu, erreur)) {
    case LectureFichier::Lu:
        break;
    case LectureFichier::Absent:
        // Disparu entre-temps : un registre vide.
        ecrivable = true;
        return std::string();
    case LectureFichier::PasOrdinaire:
        return "ce n'est pas un fichier ordinaire";
    case LectureFichier::TropGrand:
        return "magasin de " + erreur + ", non lu";
    case LectureFichier::Illisible:
        return "illisible : " + erreur;
    }
    // A blank file is reported with a reason, so etatRegistre shows it as not readable, yet it may
    // be written because there is nothing to lose.
    if (sansContenu(contenu)) {
        ecrivable = true;
        return "magasin vide";
    }
    if (!m.charge(contenu.data(), contenu.size()))
        return "ce n'est pas un fichier .reg (en-tête absent ou codage inconnu)";
    // The keys that were loaded stay available for reading. Writing stays refused, because
    // serialising this store would drop the ignored keys from the file.
    if (m.clesTropProfondes() != 0)
        return std::to_string(m.clesTropProfondes()) + " clé(s) de plus de " +
               std::to_string(MagasinReg::PROFONDEUR_MAX) + " niveaux ignorée(s)";
    ecrivable = true;
    return std::string();
}

// Magasin à jour, relu quand le fichier a changé. Appelé sous `verrou`.
std::shared_ptr<MagasinReg> magasinCourant(const std::string& chemin)
{
    // Taken before the file is read. If the file changes in between, the cached fingerprint is the
    // older one and the next call reads again; taken afterwards, it could vouch for stale content.
    const Empreinte e = empreinte(chemin);
    if (magasinEnCache && chemin == cheminEnCache && e == empreinteEnCache)
        return magasinEnCache;
    auto m = std::make_shared<MagasinReg>();
    EtatRegistre etat;
    etat.magasin = chemin;
    // Stays true for an absent file, which lets registreEcritValeur create the store.
    bool ecrivable = true;
    if (e.genre == Empreinte::Ordinaire) {
        etat.raison = litMagasin(chemin, *m, ecrivable);
    } else if (e.genre == Empreinte::Autre) {
        etat.raison = "ce n'est pas un fichier ordinaire";
        ecrivable = false;
    }
    etat.lisible = etat.raison.empty();
    // A failed reading is cached like a good one, so a damaged file is not parsed again until its
    // path or fingerprint changes.
    cheminEnCache = chemin;
    empreinteEnCache = e;
    magasinEnCache = m;
    etatEnCache = etat;
    ecrivableEnCache = ecrivable;
    return m;
}

// The lock covers the cache lookup alone. The caller then reads its snapshot without it, even
// while a write installs a newer store.
std::shared_ptr<const MagasinReg> instantane()
{
    std::lock_guard<std::mutex> l(verrou);
    return magasinCourant(cheminMagasin());
}

// Leading backslashes are dropped, so "\Software" and "Software" give the same path. An empty key
// gives the root itself, without a trailing backslash.
std::string joint(const std::string& racine, const std::string& cle)
{
    std::string c = cle;
    while (!c.empty() && c.front() == '\\')
        c.erase(0, 1);
    return c.empty() ? racine : racine + "\\" + c;
}

// Les clés où chercher, dans l'ordre. HKEY_CLASSES_ROOT est la vue fusionnée de Windows :
// HKCU\Software\Classes l'emporte sur HKLM\SOFTWARE\Classes.
std::vector<std::string> emplacements(const std::string& racine, const std::string& cle)
{
    // An unknown root gives an empty list, so the searches that loop over it simply find nothing.
    const std::string r = MagasinReg::racineCanonique(racine);
    if (r.empty())
        return {};
    if (r == "HKEY_CLASSES_ROOT")
        return {joint(r, cle), joint("HKEY_CURRENT_USER\\Software\\Classes", cle),
                joint("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", cle)};
    return {joint(r, cle)};
}

// The unnamed value of a key is shown to callers as "Default"; nomInterne makes the reverse
// conversion.
std::string nomExterne(const std::string& nom)
{
    return nom.empty() ? std::string("Default") : nom;
}

// The comparison ignores case: "DEFAULT" becomes the empty name, while other names pass through
// unchanged.
std::string nomInterne(const std::string& nom)
{
    return MagasinReg::minuscules(nom) == "default" ? std::string() : nom;
}

// Finding the key does not end the search: if it lacks the value, the next location is tried. The
// result points into `m`, which must outlive it.
const MagasinReg::Valeur* cherche(const MagasinReg& m, const std::string& racine, const std::string& cle,
                                  const std::string& nom)
{
    for (const auto& e : emplacements(racine, cle)) {
        if (const MagasinReg::Cle* c = m.trouve(e)) {
            if (const MagasinReg::Valeur* v = MagasinReg::valeur(*c, nomInterne(nom)))
                return v;
            if (nomInterne(nom).empty())
                continue;
            if (const MagasinReg::Valeur* v = MagasinReg::valeur(*c, nom))
                return v;
        }
    }
    return nullptr;
}

} // namespace

// While the store is unchanged, successive calls return the same pointer, so a caller can detect a
// change by comparing pointers, as versionSysteme does.
std::shared_ptr<const MagasinReg> instantaneRegistre()
{
    return instantane();
}

EtatRegistre etatRegistre()
{
    std::lock_guard<std::mutex> l(verrou);
    // Called for its effect: it refreshes etatEnCache, which is then copied under the same lock.
    magasinCourant(cheminMagasin());
    return etatEnCache;
}

bool litValeurRegistre(const MagasinReg& magasin, const std::string& racine, const std::string& cle,
                       const std::string& nom, std::string& valeur)
{
    // Cleared first, so a missing value gives false and an empty string. A value that exists but
    // is empty gives true, which is how the two differ.
    valeur.clear();
    const MagasinReg::Valeur* v = cherche(magasin, racine, cle, nom);
    if (!v)
        return false;
    valeur = MagasinReg::texte(*v);
    return true;
}

bool registreLitValeur(const std::string& racine, const std::string& cle, const std::string& nom,
                       std::string& valeur)
{
    // The temporary snapshot lives until the end of this full expression, long enough for the text
    // to be copied into `valeur`.
    return litValeurRegistre(*instantane(), racine, cle, nom, valeur);
}

bool registreContientValeur(const std::string& racine, const std::string& cle, const std::string& nom)
{
    auto m = instantane();
    return cherche(*m, racine, cle, nom) != nullptr;
}

std::vector<std::string> registreSousCles(const std::string& racine, const std::string& cle)
{
    auto m = instantane();
    std::vector<std::string> r;
    std::vector<std::string> vus;
    for (const auto& e : emplacements(racine, cle)) {
        if (const MagasinReg::Cle* c = m->trouve(e)) {
            for (const auto& enfant : c->enfants) {
                // A subkey present in several locations is listed once, with the spelling of the
                // first location that holds it, so the user's classes come before the machine's.
                if (std::find(vus.begin(), vus.end(), enfant.first) != vus.end())
                    continue;
                vus.push_back(enfant.first);
                r.push_back(enfant.second->nom);
            }
        }
    }
    std::sort(r.begin(), r.end());
    return r;
}

std::vector<std::string> registreNomsValeurs(const std::string& racine, const std::string& cle)
{
    auto m = instantane();
    std::vector<std::string> r;
    std::vector<std::string> vus;
    for (const auto& e : emplacements(racine, cle)) {
        if (const MagasinReg::Cle* c = m->trouve(e)) {
            for (const auto& v : c->valeurs) {
                const std::string n = nomExterne(v.nom);
                // Duplicates are found on the lower-case external name, so the unnamed value and
                // one literally called "default" count as one entry.
                const std::string mn = MagasinReg::minuscules(n);
                if (std::find(vus.begin(), vus.end(), mn) != vus.end())
                    continue;
                vus.push_back(mn);
                r.push_back(n);
            }
        }
    }
    std::sort(r.begin(), r.end());
    return r;
}

bool registreEcritValeur(const std::string& racine, const std::string& cle, const std::string& nom,
                         const std::string& valeur)
{
    const std::string r = MagasinReg::racineCanonique(racine);
    if (r.empty())
        return false;
    // Held from the reading to the rename, so two threads cannot start from the same store and
    // erase each other's change.
    std::lock_guard<std::mutex> l(verrou);
    const std::string chemin = cheminMagasin();
    // Copie du magasin courant, modifiée puis écrite à côté et renommée par-dessus.
    auto courant = magasinCourant(chemin);
    if (!ecrivableEnCache)
        return false;
    // Snapshots of the current store may still be in use in other threads, so the change is made
    // on a separate object, rebuilt through the .reg form.
    auto copie = std::make_shared<MagasinReg>();
    {
        const auto octets = courant->serialise();
        copie->charge(octets.data(), octets.size());
    }
    // The merged view needs one real place to write to: the key ".txt" goes to
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.txt.
    const std::string emplacement =
        r == "HKEY_CLASSES_ROOT" ? joint("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", cle) : joint(r, cle);
    MagasinReg::Cle* c = copie->cree(emplacement);
    if (!c)
        return false;
    // REG_SZ : UTF-16LE terminé par un NUL, comme Windows le stocke.
    MagasinReg::ecrit(*c, nomInterne(nom), MagasinReg::Chaine, MagasinReg::octetsTexte(valeur));

    const auto sortie = copie->serialise();
    const auto barre = chemin.rfind('/');
    const std::string repertoire = barre == std::string::npos ? std::string(".") : chemin.substr(0, barre);
    // Crée les répertoires parents au besoin.
    for (std::size_t i = 1; i < repertoire.size(); ++i) {
        if (repertoire[i] == '/')
            mkdir(repertoire.substr(0, i).c_str(), 0755);
    }
    // For "/a/b/c" the loop makes "/a" and "/a/b", and this call makes the last level. Results are
    // not checked because a directory usually exists already; a real failure shows up in mkstemp.
    mkdir(repertoire.c_str(), 0755);
    // The temporary file sits in the store's own directory because rename cannot cross file
    // systems.
    std::string modele = repertoire + "/.registre-XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable buffer ending in NUL. The
    // buffer then holds the real name for rename and unlink.
    std::vector<char> nomTemporaire(modele.begin(), modele.end());
    nomTemporaire.push_back('\0');
    const int fd = mkstemp(nomTemporaire.data());
    if (fd < 0)
        return false;
    std::size_t ecrit = 0;
    bool ok = true;
    // write may accept only part of the data, so the loop resumes after the bytes already taken.
    while (ecrit < sortie.size()) {
        const ssize_t n = write(fd, sortie.data() + ecrit, sortie.size() - ecrit);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        ecrit += static_cast<std::size_t>(n);
    }
    struct stat st {};
    // mkstemp creates the file readable by its owner alone. The mode of the replaced store is
    // carried over; a new store gets 0644.
    if (ok && stat(chemin.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else if (ok)
        fchmod(fd, 0644);
    // The data must reach the disk before the rename; otherwise a crash could leave the store's
    // name on incomplete content.
    if (ok && fsync(fd) != 0)
        ok = false;
    close(fd);
    // rename swaps the file in one step, so a reader opening the path gets the old store or the
    // new one. On failure the old one stays and the temporary file is removed.
    if (!ok || rename(nomTemporaire.data(), chemin.c_str()) != 0) {
        unlink(nomTemporaire.data());
        return false;
    }
    // Forces a reading on the next access. Snapshots already handed out remain valid through their
    // own references.
    magasinEnCache.reset();
    return true;
}

} // namespace plateforme
