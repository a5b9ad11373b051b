/*
 * Reads the text of a .reg file into a tree of registry keys held in memory, lets callers look up
 * and change keys and values, and writes the tree back as text. charge empties the store, decode
 * brings the bytes to UTF-8, parcourtLignes rebuilds the logical lines and litLigne sorts them. A
 * key line sets lecture.courante, and the value lines after it go to that key, so the order of
 * lines matters. Names are compared in lower case but keep their first spelling, and values stay
 * as raw registry bytes, UTF-16LE for text. serialise walks the tree and uses the encoding that
 * charge noted in codage_.
 */
#include "magasinreg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace plateforme {

namespace {

// Lets decode choose between UTF-8 and Latin-1. Each lead byte announces how many bytes of the
// form 10xxxxxx must follow, and a sequence cut off by the end of the text makes the whole text
// invalid.
bool utf8Valide(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t suite = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            suite = 1;
        } else if ((c & 0xF0) == 0xE0) {
            suite = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            suite = 3;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= suite; ++k) {
            if (i + k >= n || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += suite + 1;
    }
    return true;
}

// Writes one code point in one to four bytes, with six bits in each byte after the first. U+00E9
// gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
void ajouteUtf8(std::string& s, std::uint32_t cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE (sans BOM) vers UTF-8 ; s'arrête au premier NUL quand `arretNul`.
std::string depuisUtf16(const std::uint8_t* d, std::size_t n, bool arretNul)
{
    std::string s;
    s.reserve(n / 2);
    // An odd byte left at the end is ignored, since a unit needs two.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        std::uint32_t u = d[i] | (static_cast<std::uint32_t>(d[i + 1]) << 8);
        if (u == 0 && arretNul)
            break;
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            std::uint32_t bas = d[i + 2] | (static_cast<std::uint32_t>(d[i + 3]) << 8);
            if (bas >= 0xDC00 && bas < 0xE000) {
                // A surrogate pair carries ten bits in each half above 0x10000: D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 below skips the
                // low half, which has now been used.
                u = 0x10000 + ((u - 0xD800) << 10) + (bas - 0xDC00);
                i += 2;
            } else {
                // The unit after a lone high surrogate is not consumed: the next turn decodes it
                // by itself.
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            // Reached by a low surrogate with no high one before it, or by a high one that ends
            // the data.
            u = 0xFFFD;
        }
        ajouteUtf8(s, u);
    }
    return s;
}

// Turns UTF-8 into UTF-16LE, with neither BOM nor final NUL; callers add what they need. One byte
// of input never gives more than two of output, so the reservation is enough.
std::vector<std::uint8_t> versUtf16(const std::string& s)
{
    std::vector<std::uint8_t> r;
    r.reserve(s.size() * 2);
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A byte that starts no complete sequence becomes U+FFFD and counts for one byte, so the
        // loop moves forward even on malformed text.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3F);
            len = 4;
        }
        i += len;
        if (cp >= 0x10000) {
            // The reverse of the calculation in depuisUtf16: 0x1F600 leaves 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            const std::uint32_t haut = 0xD800 + (cp >> 10), bas = 0xDC00 + (cp & 0x3FF);
            r.push_back(static_cast<std::uint8_t>(haut & 0xFF));
            r.push_back(static_cast<std::uint8_t>(haut >> 8));
            r.push_back(static_cast<std::uint8_t>(bas & 0xFF));
            r.push_back(static_cast<std::uint8_t>(bas >> 8));
        } else {
            r.push_back(static_cast<std::uint8_t>(cp & 0xFF));
            r.push_back(static_cast<std::uint8_t>(cp >> 8));
        }
    }
    return r;
}

// Each Latin-1 byte has the number of its code point. The passage through unsigned char matters:
// where char is signed, 0xE9 would otherwise be extended to a huge code point.
std::string depuisLatin1(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        ajouteUtf8(r, static_cast<unsigned char>(c));
    return r;
}

// Cuts a key path at the backslashes. Empty segments disappear, so doubled or trailing separators
// name the same key as the plain path.
std::vector<std::string> segments(const std::string& chemin)
{
    std::vector<std::string> r;
    std::string courant;
    for (char c : chemin) {
        if (c == '\\') {
            if (!courant.empty())
                r.push_back(courant);
            courant.clear();
        } else {
            courant += c;
        }
    }
    if (!courant.empty())
        r.push_back(courant);
    return r;
}

// Gives -1 for a character that is not a hexadecimal digit, which callers test before using the
// result.
int valeurHexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Octets "aa,bb,cc" (blancs tolérés). Faux quand la liste est mal formée.
bool litOctets(const std::string& s, std::size_t pos, std::vector<std::uint8_t>& octets)
{
    // An empty list is accepted and gives no bytes, as for a binary value of length zero.
    octets.clear();
    std::size_t i = pos;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            break;
        const int h = valeurHexa(s[i]);
        const int l = i + 1 < s.size() ? valeurHexa(s[i + 1]) : -1;
        if (h < 0)
            return false;
        // A single digit stands for a whole byte: "a,1f" gives 0x0a then 0x1f.
        if (l < 0) {
            octets.push_back(static_cast<std::uint8_t>(h));
            i += 1;
        } else {
            octets.push_back(static_cast<std::uint8_t>(h * 16 + l));
            i += 2;
        }
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        // After a byte, a comma or the end must come. A trailing comma is accepted because the
        // outer loop then simply finds nothing more to read.
        if (i < s.size()) {
            if (s[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

// Chaîne entre guillemets à partir de `pos` (sur le guillemet ouvrant). Rend la position après le
// guillemet fermant, ou std::string::npos quand il manque.
std::size_t litChaine(const std::string& s, std::size_t pos, std::string& sortie)
{
    sortie.clear();
    std::size_t i = pos + 1;
    while (i < s.size()) {
        const char c = s[i];
        // The escape is handled before the quote is tested, otherwise \" would close the string.
        // The character after the backslash is taken as it stands, which undoes echappe.
        if (c == '\\' && i + 1 < s.size()) {
            sortie += s[i + 1];
            i += 2;
            continue;
        }
        if (c == '"')
            return i + 1;
        sortie += c;
        ++i;
    }
    return std::string::npos;
}

// Prepares a name or text to go between quotes: a\b becomes a\\b, and litChaine gives the first
// form back.
std::string echappe(const std::string& s)
{
    std::string r;
    r.reserve(s.size() + 2);
    for (char c : s) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    return r;
}

void ajouteHexa(std::string& sortie, const std::vector<std::uint8_t>& octets)
{
    static const char chiffres[] = "0123456789abcdef";
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i)
            sortie += ',';
        sortie += chiffres[octets[i] >> 4];
        sortie += chiffres[octets[i] & 15];
    }
}

// Adds the two zero bytes of the UTF-16 NUL that ends a registry string, so an empty text still
// takes two bytes.
std::vector<std::uint8_t> octetsChaine(const std::string& texte)
{
    auto o = versUtf16(texte);
    o.push_back(0);
    o.push_back(0);
    return o;
}

} // namespace

MagasinReg::MagasinReg() = default;

MagasinReg::Cle::~Cle()
{
    // Les sous-clés sont détachées une à une : chacune est détruite sans enfants.
    std::vector<std::unique_ptr<Cle>> pile;
    for (auto& e : enfants)
        pile.push_back(std::move(e.second));
    enfants.clear();
    while (!pile.empty()) {
        std::unique_ptr<Cle> c = std::move(pile.back());
        pile.pop_back();
        for (auto& e : c->enfants)
            pile.push_back(std::move(e.second));
        // The moved pointers are null but still sit in the map. Without this clear, the destructor
        // of c would stack them and then dereference null.
        c->enfants.clear();
    }
}

// Changes A to Z only, whatever the locale. Bytes of multi-byte UTF-8 characters are untouched, so
// accented letters that differ in case remain different names, and the length stays the same,
// which litHexa relies on.
std::string MagasinReg::minuscules(const std::string& s)
{
    std::string r = s;
    for (auto& c : r) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return r;
}

// Brings the long and short names of a root to one spelling, so that HKLM and HKEY_LOCAL_MACHINE
// reach the same tree. An empty result means an unknown root, and callers must test for it.
std::string MagasinReg::racineCanonique(const std::string& racine)
{
    const std::string m = minuscules(racine);
    if (m == "hkey_local_machine" || m == "hklm")
        return "HKEY_LOCAL_MACHINE";
    if (m == "hkey_current_user" || m == "hkcu")
        return "HKEY_CURRENT_USER";
    if (m == "hkey_classes_root" || m == "hkcr")
        return "HKEY_CLASSES_ROOT";
    if (m == "hkey_users" || m == "hku")
        return "HKEY_USERS";
    if (m == "hkey_current_config" || m == "hkcc")
        return "HKEY_CURRENT_CONFIG";
    return std::string();
}

// Follows the path one segment at a time without creating anything. Null means an empty path, an
// unknown root or a missing key; a root name alone gives the root key. The key still belongs to
// the tree, so the pointer dies with it.
const MagasinReg::Cle* MagasinReg::trouve(const std::string& chemin) const
{
    const auto segs = segments(chemin);
    if (segs.empty())
        return nullptr;
    const std::string racine = racineCanonique(segs[0]);
    auto it = racines_.find(racine);
    if (racine.empty() || it == racines_.end())
        return nullptr;
    const Cle* c = it->second.get();
    for (std::size_t i = 1; i < segs.size(); ++i) {
        auto e = c->enfants.find(minuscules(segs[i]));
        if (e == c->enfants.end())
            return nullptr;
        c = e->second.get();
    }
    return c;
}

// Like trouve, but missing keys are created along the way. A key that exists keeps the spelling it
// was created with, since nom is filled only at creation. Null is returned for an empty path or an
// unknown root.
MagasinReg::Cle* MagasinReg::cree(const std::string& chemin)
{
    const auto segs = segments(chemin);
    if (segs.empty())
        return nullptr;
    const std::string racine = racineCanonique(segs[0]);
    if (racine.empty())
        return nullptr;
    auto& r = racines_[racine];
    if (!r) {
        r = std::make_unique<Cle>();
        r->nom = racine;
    }
    Cle* c = r.get();
    for (std::size_t i = 1; i < segs.size(); ++i) {
        auto& e = c->enfants[minuscules(segs[i])];
        if (!e) {
            e = std::make_unique<Cle>();
            e->nom = segs[i];
        }
        c = e.get();
    }
    return c;
}

// Removes a key with its whole branch; a path that does not exist changes nothing. Pointers to
// keys of that branch are no longer valid afterwards.
void MagasinReg::supprime(const std::string& chemin)
{
    const auto segs = segments(chemin);
    if (segs.empty())
        return;
    const std::string racine = racineCanonique(segs[0]);
    auto it = racines_.find(racine);
    if (racine.empty() || it == racines_.end())
        return;
    if (segs.size() == 1) {
        racines_.erase(it);
        return;
    }
    Cle* c = it->second.get();
    // Stops one segment early to end on the parent: for HKLM\a\b it walks down to a, from which b
    // is then erased.
    for (std::size_t i = 1; i + 1 < segs.size(); ++i) {
        auto e = c->enfants.find(minuscules(segs[i]));
        if (e == c->enfants.end())
            return;
        c = e->second.get();
    }
    c->enfants.erase(minuscules(segs.back()));
}

// Expects a name already in lower case. Either rangs is empty and the values are scanned, or it
// holds the position of every value; ecrit and retire keep it so. The pointer returned goes into
// the vector, so adding or removing a value can invalidate it.
MagasinReg::Valeur* MagasinReg::valeurModifiable(Cle& cle, const std::string& minuscule)
{
    if (!cle.rangs.empty()) {
        const auto r = cle.rangs.find(minuscule);
        return r == cle.rangs.end() ? nullptr : &cle.valeurs[r->second];
    }
    for (auto& v : cle.valeurs) {
        if (minuscules(v.nom) == minuscule)
            return &v;
    }
    return nullptr;
}

const MagasinReg::Valeur* MagasinReg::valeur(const Cle& cle, const std::string& nom)
{
    // La recherche ne modifie rien : la même pour une clé constante.
    return valeurModifiable(const_cast<Cle&>(cle), minuscules(nom));
}

// Replaces the value of that name, or adds it at the end. On replacement, the place and the
// original spelling of the name are kept.
void MagasinReg::ecrit(Cle& cle, const std::string& nom, std::uint32_t type, std::vector<std::uint8_t> octets)
{
    const std::string m = minuscules(nom);
    if (Valeur* v = valeurModifiable(cle, m)) {
        v->type = type;
        v->octets = std::move(octets);
        return;
    }
    cle.valeurs.push_back(Valeur{nom, type, std::move(octets)});
    if (!cle.rangs.empty()) {
        cle.rangs.emplace(m, cle.valeurs.size() - 1);
    } else if (cle.valeurs.size() > VALEURS_SANS_INDEX) {
        // The index is built in one go when the number of values passes VALEURS_SANS_INDEX, and it
        // includes the value just added. A partial index would make valeurModifiable miss the
        // older values. It stays in use if the number falls again.
        for (std::size_t i = 0; i < cle.valeurs.size(); ++i)
            cle.rangs.emplace(minuscules(cle.valeurs[i].nom), i);
    }
}

// Removes a value by name and does nothing if it is absent. Without an index the order of the
// others is kept; with one, the last value may change place, and so its position in the text
// written by serialise.
void MagasinReg::retire(Cle& cle, const std::string& nom)
{
    const std::string m = minuscules(nom);
    auto& vs = cle.valeurs;
    if (cle.rangs.empty()) {
        vs.erase(
            std::remove_if(vs.begin(), vs.end(), [&](const Valeur& v) { return minuscules(v.nom) == m; }),
            vs.end());
        return;
    }
    // Clé indexée : la dernière valeur prend la place de celle qui part.
    const auto r = cle.rangs.find(m);
    if (r == cle.rangs.end())
        return;
    const std::size_t i = r->second;
    cle.rangs.erase(r);
    // With values a, b, c, d, removing b moves d to position 1 and corrects its rank before the
    // last slot is dropped. When the value removed is already the last, there is nothing to move.
    if (i + 1 != vs.size()) {
        vs[i] = std::move(vs.back());
        cle.rangs[minuscules(vs[i].nom)] = i;
    }
    vs.pop_back();
}

std::vector<std::uint8_t> MagasinReg::octetsTexte(const std::string& texteUtf8)
{
    return octetsChaine(texteUtf8);
}

// Gives a readable form of a value according to its type: text, strings joined by line breaks,
// decimal number, or bytes in hexadecimal for the rest. It is meant for reading; the exact content
// stays in octets.
std::string MagasinReg::texte(const Valeur& v)
{
    const auto& o = v.octets;
    switch (v.type) {
    case Chaine:
    case ChaineExpansible:
        return depuisUtf16(o.data(), o.size(), true);
    case ChainesMultiples: {
        std::string r;
        std::size_t debut = 0;
        bool premier = true;
        // Looks for the NUL of each string, two bytes at a time: "a", NUL, "b", NUL, NUL gives "a"
        // and "b" on two lines. debut marks the start of the current string.
        for (std::size_t i = 0; i + 1 < o.size(); i += 2) {
            if (o[i] == 0 && o[i + 1] == 0) {
                if (i == debut)
                    break; // chaîne vide : fin de liste
                if (!premier)
                    r += '\n';
                r += depuisUtf16(o.data() + debut, i - debut, false);
                premier = false;
                debut = i + 2;
            }
        }
        // Picks up a last string whose NUL is missing. After a normal end of list, debut is on the
        // closing NUL and nothing is added.
        if (debut + 1 < o.size() && !(o[debut] == 0 && o[debut + 1] == 0)) {
            if (!premier)
                r += '\n';
            r += depuisUtf16(o.data() + debut, o.size() - debut, true);
        }
        return r;
    }
    case Dword:
    case DwordGrosBoutiste: {
        std::uint32_t n = 0;
        // Data shorter than four bytes is read as far as it goes. The bytes 2a 00 00 00 as Dword
        // and 00 00 00 2a as DwordGrosBoutiste both give 42.
        for (std::size_t i = 0; i < 4 && i < o.size(); ++i) {
            if (v.type == Dword)
                n |= static_cast<std::uint32_t>(o[i]) << (8 * i);
            else
                n = (n << 8) | o[i];
        }
        return std::to_string(n);
    }
    case Qword: {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < 8 && i < o.size(); ++i)
            n |= static_cast<std::uint64_t>(o[i]) << (8 * i);
        return std::to_string(n);
    }
    default: {
        static const char chiffres[] = "0123456789abcdef";
        std::string r;
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (i)
                r += ' ';
            r += chiffres[o[i] >> 4];
            r += chiffres[o[i] & 15];
        }
        return r;
    }
    }
}

namespace {

// Ce que la lecture d'une valeur a trouvé à droite du signe égal.
enum class Donnee { Valeur, Suppression, Illisible };

// Découpe le texte en lignes logiques (une ligne finissant par '\' continue sur la suivante, pour
// les données hexadécimales seulement) et les passe à `rappel` tant qu'il rend vrai. Une ligne
// logique de plus de LIGNE_MAX octets est laissée de côté.
template <typename Rappel> void parcourtLignes(std::string_view texte, Rappel&& rappel)
{
    std::string courante;
    bool continuation = false;
    bool tropLongue = false;
    std::size_t i = 0;
    const std::size_t n = texte.size();
    // The bound includes n, so a last line without a line break is handled, and a text that ends
    // with one yields a final empty line.
    while (i <= n) {
        std::size_t fin = texte.find('\n', i);
        if (fin == std::string_view::npos)
            fin = n;
        std::size_t len = fin - i;
        // The carriage return goes first, otherwise it would hide the backslash that announces a
        // continuation.
        if (len > 0 && texte[i + len - 1] == '\r')
            --len;
        std::string_view ligne = texte.substr(i, len);
        if (continuation) {
            while (!ligne.empty() && (ligne.front() == ' ' || ligne.front() == '\t'))
                ligne.remove_prefix(1);
        }
        // Seules les données hexadécimales se poursuivent sur la ligne suivante.
        const bool continue_ = !ligne.empty() && ligne.back() == '\\' &&
                               (continuation || ligne.find("=hex") != std::string_view::npos);
        // The backslash is not part of the data: "=hex:01,\" followed by "  02" becomes
        // "=hex:01,02", as the leading blanks of the second line were removed above.
        if (continue_)
            ligne.remove_suffix(1);
        // The flag holds until the end of the logical line, so the remainder of an oversized entry
        // is dropped with it and is not taken for a new one.
        if (courante.size() + ligne.size() > MagasinReg::LIGNE_MAX)
            tropLongue = true;
        else
            courante.append(ligne.data(), ligne.size());
        continuation = continue_;
        if (!continuation) {
            if (!tropLongue && !rappel(courante))
                return;
            courante.clear();
            tropLongue = false;
        }
        i = fin + 1;
    }
    // Reached with content when the text ends right after a continuation backslash: what was
    // gathered is still handed over.
    if (!courante.empty() && !tropLongue)
        rappel(courante);
}

// Blancs de tête et de fin retirés ; faux pour une ligne vide ou un commentaire.
bool ligneUtile(std::string& ligne)
{
    // Trims the line in place. When it returns true the line has at least one character, which
    // litLigne, litCle and litValeur need to look at ligne[0].
    const auto d = ligne.find_first_not_of(" \t");
    if (d == std::string::npos)
        return false;
    ligne.erase(0, d);
    while (!ligne.empty() && (ligne.back() == ' ' || ligne.back() == '\t'))
        ligne.pop_back();
    return ligne[0] != ';';
}

// "dword:0000002a" (sans le préfixe) : huit chiffres hexadécimaux au plus.
bool litDword(const std::string& h, std::vector<std::uint8_t>& octets)
{
    // The limit of eight digits keeps the number within 32 bits.
    if (h.empty() || h.size() > 8)
        return false;
    std::uint32_t n = 0;
    for (char c : h) {
        const int v = valeurHexa(c);
        if (v < 0)
            return false;
        n = n * 16 + static_cast<std::uint32_t>(v);
    }
    // Stored with the low byte first, as the registry does: "0000002a" gives 2a 00 00 00.
    octets = {static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>((n >> 8) & 0xFF),
              static_cast<std::uint8_t>((n >> 16) & 0xFF), static_cast<std::uint8_t>(n >> 24)};
    return true;
}

// "hex:..." ou "hex(t):..." ; `dm` est `donnee` en minuscules. Faux pour un type inconnu ou des
// octets mal formés.
bool litHexa(const std::string& donnee, const std::string& dm, bool regedit4, std::uint32_t& type,
             std::vector<std::uint8_t>& octets)
{
    type = MagasinReg::Binaire;
    std::size_t p = 3;
    if (p < dm.size() && dm[p] == '(') {
        const auto f = dm.find(')', p);
        // Refuses a missing or empty type and one of more than eight digits, which would overflow
        // t. The number is hexadecimal: hex(b) gives 11.
        if (f == std::string::npos || f == p + 1 || f - p > 9)
            return false;
        std::uint32_t t = 0;
        for (std::size_t q = p + 1; q < f; ++q) {
            const int v = valeurHexa(dm[q]);
            if (v < 0)
                return false;
            t = t * 16 + static_cast<std::uint32_t>(v);
        }
        type = t;
        p = f + 1;
    }
    if (p >= dm.size() || dm[p] != ':')
        return false;
    // The position was found in dm but applies to donnee too, as lower-casing does not change the
    // length.
    if (!litOctets(donnee, p + 1, octets))
        return false;
    switch (type) {
    case MagasinReg::Aucun:
    case MagasinReg::Binaire:
    case MagasinReg::Dword:
    case MagasinReg::DwordGrosBoutiste:
    case MagasinReg::Qword:
        return true;
    case MagasinReg::Chaine:
    case MagasinReg::ChaineExpansible:
    case MagasinReg::ChainesMultiples:
        if (regedit4) {
            // REGEDIT4 : octets ANSI, à ramener en UTF-16LE comme le ferait regedit.
            std::vector<std::uint8_t> u;
            u.reserve(octets.size() * 2);
            for (std::uint8_t c : octets) {
                u.push_back(c);
                u.push_back(0);
            }
            octets = std::move(u);
        }
        return true;
    default:
        return false; // type inconnu : pas de valeur
    }
}

// La donnée d'une valeur : "-" (suppression), "texte", dword:, hex: ou hex(t):.
Donnee litDonnee(const std::string& donnee, bool regedit4, std::uint32_t& type,
                 std::vector<std::uint8_t>& octets)
{
    if (donnee == "-")
        return Donnee::Suppression;
    if (!donnee.empty() && donnee[0] == '"') {
        std::string chaine;
        // What follows the closing quote is not looked at. A missing quote makes the entry
        // unreadable, and litValeur then leaves the key unchanged.
        if (litChaine(donnee, 0, chaine) == std::string::npos)
            return Donnee::Illisible;
        type = MagasinReg::Chaine;
        octets = octetsChaine(chaine);
        return Donnee::Valeur;
    }
    // The lower-case copy allows the prefixes to be recognised in either case.
    const std::string dm = MagasinReg::minuscules(donnee);
    if (dm.rfind("dword:", 0) == 0) {
        type = MagasinReg::Dword;
        return litDword(donnee.substr(6), octets) ? Donnee::Valeur : Donnee::Illisible;
    }
    if (dm.rfind("hex", 0) == 0)
        return litHexa(donnee, dm, regedit4, type, octets) ? Donnee::Valeur : Donnee::Illisible;
    return Donnee::Illisible;
}

// Nombre de sous-clés sous la racine dans un chemin "racine\\a\\b" (segments vides ignorés).
std::size_t profondeur(const std::string& chemin)
{
    // Counts as segments does, without building the list: HKLM\a\b has three segments, hence a
    // depth of 2. litCle can thus refuse a path before any key is created.
    std::size_t segments = 0;
    bool dansSegment = false;
    for (char c : chemin) {
        if (c == '\\') {
            dansSegment = false;
        } else if (!dansSegment) {
            dansSegment = true;
            ++segments;
        }
    }
    return segments == 0 ? 0 : segments - 1;
}

} // namespace

// On success, texte is a view into converti: the caller must keep that string alive and unchanged
// while it reads the lines. False means no data, or a text without a UTF-16 mark that has a NUL
// near its start.
bool MagasinReg::decode(const std::uint8_t* donnees, std::size_t taille, std::string& converti,
                        std::string_view& texte)
{
    if (donnees == nullptr || taille == 0)
        return false;
    if (taille >= 2 && donnees[0] == 0xFF && donnees[1] == 0xFE) {
        codage_ = Codage::Utf16;
        converti = depuisUtf16(donnees + 2, taille - 2, false);
        texte = converti;
        return true;
    }
    std::size_t debut = 0;
    if (taille >= 3 && donnees[0] == 0xEF && donnees[1] == 0xBB && donnees[2] == 0xBF) {
        codage_ = Codage::Utf8AvecBOM;
        debut = 3;
    }
    // Un fichier UTF-16 sans BOM a des NUL : il n'est pas lisible comme texte.
    if (std::memchr(donnees + debut, 0, std::min<std::size_t>(taille - debut, 4096)) != nullptr)
        return false;
    converti.assign(reinterpret_cast<const char*>(donnees + debut), taille - debut);
    // A lone 0xE9 byte, for instance, is not valid UTF-8, so the whole text is converted again.
    // codage_ does not change here, and serialise will write such a text in UTF-8.
    if (!utf8Valide(converti))
        converti = depuisLatin1(converti); // REGEDIT4 : page de code ANSI
    texte = converti;
    return true;
}

// Accepts blank lines before the header. Any other first line returns false, which stops
// parcourtLignes and leaves enteteLu false, so that charge fails.
bool MagasinReg::litEntete(const std::string& ligne, Lecture& lecture)
{
    if (ligne.find_first_not_of(" \t") == std::string::npos)
        return true;
    lecture.regedit4 = ligne.rfind("REGEDIT4", 0) == 0;
    if (!lecture.regedit4 && ligne.rfind("Windows Registry Editor Version 5.00", 0) != 0)
        return false;
    lecture.enteteLu = true;
    return true;
}

void MagasinReg::litCle(const std::string& ligne, Lecture& lecture)
{
    // The last bracket is the one that closes, since a key name may contain one: [HKLM\a]b] names
    // HKLM\a]b.
    const auto fin = ligne.rfind(']');
    if (fin == std::string::npos || fin < 1) {
        lecture.courante = nullptr;
        return;
    }
    const std::string chemin = ligne.substr(1, fin - 1);
    if (!chemin.empty() && chemin[0] == '-') {
        supprime(chemin.substr(1));
        // The current key may have been in the branch just destroyed, so its pointer must not be
        // kept. With null, the values that follow are ignored until the next key line.
        lecture.courante = nullptr;
    } else if (profondeur(chemin) > PROFONDEUR_MAX) {
        ++clesTropProfondes_;
        lecture.courante = nullptr;
    } else {
        // Null for an unknown root, in which case its values are skipped as well. A key met twice
        // is found again, and its new values add to or replace the earlier ones.
        lecture.courante = cree(chemin);
    }
}

// Requires a non-empty line and a current key, both ensured by litLigne. The sign @ leaves nom
// empty, which is how the default value of a key is stored.
void MagasinReg::litValeur(const std::string& ligne, const Lecture& lecture)
{
    std::string nom;
    std::size_t pos;
    if (ligne[0] == '@') {
        pos = 1;
    } else if (ligne[0] == '"') {
        pos = litChaine(ligne, 0, nom);
        if (pos == std::string::npos)
            return;
    } else {
        return;
    }
    while (pos < ligne.size() && (ligne[pos] == ' ' || ligne[pos] == '\t'))
        ++pos;
    if (pos >= ligne.size() || ligne[pos] != '=')
        return;
    ++pos;
    while (pos < ligne.size() && (ligne[pos] == ' ' || ligne[pos] == '\t'))
        ++pos;
    std::uint32_t type = Chaine;
    std::vector<std::uint8_t> octets;
    // If nothing follows the equal sign, the substring is empty and the data unreadable; a value
    // already stored under that name is then kept.
    switch (litDonnee(ligne.substr(pos), lecture.regedit4, type, octets)) {
    case Donnee::Valeur:
        ecrit(*lecture.courante, nom, type, std::move(octets));
        break;
    case Donnee::Suppression:
        retire(*lecture.courante, nom);
        break;
    case Donnee::Illisible:
        break;
    }
}

// Returns false only for a bad header. After that, an unreadable entry is passed over and reading
// goes on with the next line.
bool MagasinReg::litLigne(std::string& ligne, Lecture& lecture)
{
    if (!lecture.enteteLu)
        return litEntete(ligne, lecture);
    if (!ligneUtile(ligne))
        return true;
    // Un NUL n'a sa place dans aucun nom de clé ou de valeur du registre, ni dans le texte d'un
    // fichier .reg : l'entrée est illisible (et ne serait pas relue une fois écrite). Les valeurs
    // d'une clé illisible ne vont pas à la précédente.
    if (ligne.find('\0') != std::string::npos) {
        if (ligne[0] == '[')
            lecture.courante = nullptr;
        return true;
    }
    if (ligne[0] == '[')
        litCle(ligne, lecture);
    else if (lecture.courante)
        litValeur(ligne, lecture);
    return true;
}

bool MagasinReg::charge(const std::uint8_t* donnees, std::size_t taille)
{
    // Emptied before anything is read, so a failed load leaves an empty store and not the former
    // content. Keys obtained earlier from trouve are destroyed here.
    racines_.clear();
    // Set before decode, which changes it only when it finds a BOM.
    codage_ = Codage::Utf8;
    clesTropProfondes_ = 0;
    std::string converti;
    std::string_view texte;
    if (!decode(donnees, taille, converti, texte))
        return false;
    Lecture lecture;
    parcourtLignes(texte, [&](std::string& ligne) { return litLigne(ligne, lecture); });
    return lecture.enteteLu;
}

namespace {

// Une chaîne s'écrit entre guillemets seulement si elle tient sur une ligne et se relit octet pour
// octet ; sinon (saut de ligne, NUL intérieur, NUL final absent) elle s'écrit en hex(1).
bool chaineEntreGuillemets(const MagasinReg::Valeur& v)
{
    // Compares the bytes that would be read back with those held: 61 00 00 00 goes between quotes
    // as "a", while 61 00, without its NUL, does not.
    const std::string t = MagasinReg::texte(v);
    return t.find_first_of("\r\n") == std::string::npos && MagasinReg::octetsTexte(t) == v.octets;
}

void ecritValeur(std::string& s, const MagasinReg::Valeur& v)
{
    s += v.nom.empty() ? std::string("@") : "\"" + echappe(v.nom) + "\"";
    s += '=';
    if (v.type == MagasinReg::Chaine && chaineEntreGuillemets(v)) {
        // A Dword that does not have exactly four bytes falls through to the last branch and is
        // written as hex(4), which keeps its length.
        s += "\"" + echappe(MagasinReg::texte(v)) + "\"";
    } else if (v.type == MagasinReg::Dword && v.octets.size() == 4) {
        char tampon[16];
        const std::uint32_t n = v.octets[0] | (static_cast<std::uint32_t>(v.octets[1]) << 8) |
                                (static_cast<std::uint32_t>(v.octets[2]) << 16) |
                                (static_cast<std::uint32_t>(v.octets[3]) << 24);
        std::snprintf(tampon, sizeof tampon, "dword:%08x", n);
        s += tampon;
    } else if (v.type == MagasinReg::Binaire) {
        s += "hex:";
        ajouteHexa(s, v.octets);
    } else {
        char tampon[16];
        // The type is written in hexadecimal, as litHexa reads it: 11 becomes hex(b). The longest
        // form, with eight digits, takes 14 characters and its NUL, within the 16 of the buffer.
        std::snprintf(tampon, sizeof tampon, "hex(%x):", v.type);
        s += tampon;
        ajouteHexa(s, v.octets);
    }
    s += "\r\n";
}

} // namespace

std::vector<std::uint8_t> MagasinReg::serialise() const
{
    // The version 5.00 header is used even for a file read as REGEDIT4: its strings were widened
    // to UTF-16LE on reading, and this header makes litHexa take them as they are.
    std::string s = "Windows Registry Editor Version 5.00\r\n";
    std::string chemin;
    // Une clé sans valeur qui a des sous-clés n'est pas écrite : leurs chemins la recréent. Ainsi
    // chaque chemin écrit vient d'une ligne lue ou d'une écriture, et le texte reste à la taille du
    // magasin, même pour des clés profondes.
    const auto ecritCle = [&](const Cle& c) {
        if (c.valeurs.empty() && !c.enfants.empty())
            return;
        s += "\r\n[" + chemin + "]\r\n";
        for (const auto& v : c.valeurs)
            ecritValeur(s, v);
    };
    // One level of the walk: the next child to visit, and the length of the path of cle, used to
    // cut the shared path back before a sibling is added. An explicit stack avoids one call per
    // level for deep keys.
    struct Etape {
        const Cle* cle;
        std::map<std::string, std::unique_ptr<Cle>>::const_iterator suivant;
        std::size_t longueurChemin;
    };
    std::vector<Etape> pile;
    for (const auto& r : racines_) {
        chemin = r.second->nom;
        ecritCle(*r.second);
        pile.push_back({r.second.get(), r.second->enfants.begin(), chemin.size()});
        while (!pile.empty()) {
            Etape& e = pile.back();
            if (e.suivant == e.cle->enfants.end()) {
                pile.pop_back();
                continue;
            }
            const Cle* enfant = e.suivant->second.get();
            // Everything needed from e is used before the push_back below, which may move the
            // stack and leave the reference dangling.
            ++e.suivant;
            // Going from HKEY_USERS\a\b back to the root cuts the path to 10 characters, ready for
            // the next child.
            chemin.resize(e.longueurChemin);
            chemin += '\\';
            chemin += enfant->nom;
            ecritCle(*enfant);
            pile.push_back({enfant, enfant->enfants.begin(), chemin.size()});
        }
    }
    std::vector<std::uint8_t> r;
    if (codage_ == Codage::Utf16) {
        // versUtf16 adds no BOM, so it is placed here; decode needs it to recognise UTF-16 on the
        // next reading.
        r = {0xFF, 0xFE};
        const auto u = versUtf16(s);
        r.insert(r.end(), u.begin(), u.end());
    } else {
        if (codage_ == Codage::Utf8AvecBOM)
            r = {0xEF, 0xBB, 0xBF};
        r.insert(r.end(), s.begin(), s.end());
    }
    return r;
}

} // namespace plateforme
