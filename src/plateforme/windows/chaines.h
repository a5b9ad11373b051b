// Conversions à la frontière de l'API Win32 : UTF-8 (std::string) vers UTF-16 (std::wstring) et
// retour, et quelques lectures à tampon croissant.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace plateforme::win {

// Une séquence UTF-8 invalide devient U+FFFD ; une chaîne de plus de 2^31 octets donne une chaîne vide.
std::wstring large(const std::string& utf8);
std::string etroit(const wchar_t* utf16, std::size_t longueur);
std::string etroit(const std::wstring& utf16);

// Variable d'environnement brute (sans repli), vide quand elle n'est pas définie.
std::wstring variableBrute(const wchar_t* nom);

// Chemins du système : répertoire système (System32, ou SysWOW64 vu d'un programme 32 bits),
// répertoire Windows, exécutable courant. Vides en cas d'échec.
std::wstring repertoireSysteme();
std::wstring repertoireWindows();
std::wstring cheminExecutable();

// Chemin absolu : "X:\..." ou "\\serveur\...". Un chemin relatif au lecteur courant ("\x", "X:x")
// ne l'est pas.
bool cheminAbsolu(const std::wstring& chemin);
bool fichierRegulier(const std::wstring& chemin);
std::wstring joint(const std::wstring& repertoire, const std::wstring& nom);

// Texte court d'une erreur Win32 : "erreur <code>".
std::string texteErreur(unsigned long code);

// Adresse d'une fonction exportée, rendue sous forme de pointeur de données (comme dlsym).
inline void* adresse(HMODULE module, const char* nom)
{
    FARPROC f = GetProcAddress(module, nom);
    void* p = nullptr;
    static_assert(sizeof f == sizeof p, "pointeur de fonction");
    std::memcpy(&p, &f, sizeof p);
    return p;
}

// Pointeur de données vers pointeur de fonction (sans transtypage entre types de fonctions).
template <typename F> F fonction(void* p)
{
    F f;
    static_assert(sizeof f == sizeof p, "pointeur de fonction");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

// Poignée Win32 fermée à la destruction.
class Poignee {
public:
    Poignee() = default;
    explicit Poignee(HANDLE h) : h_(h) {}
    ~Poignee() { ferme(); }
    Poignee(const Poignee&) = delete;
    Poignee& operator=(const Poignee&) = delete;
    Poignee(Poignee&& autre) noexcept : h_(autre.h_) { autre.h_ = nullptr; }
    Poignee& operator=(Poignee&& autre) noexcept
    {
        if (this != &autre) {
            ferme();
            h_ = autre.h_;
            autre.h_ = nullptr;
        }
        return *this;
    }
    HANDLE get() const { return h_; }
    bool valide() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    void ferme()
    {
        if (valide())
            CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

} // namespace plateforme::win
