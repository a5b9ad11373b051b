// Bibliothèque des tests de recherche : elle dit d'où elle a été chargée.
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#define EXPORTE extern "C" __declspec(dllexport)
#else
#include <dlfcn.h>
#define EXPORTE extern "C" __attribute__((visibility("default")))
#endif

namespace {
// Static because its address is returned: the text stays valid after the call, until the next call
// or the unloading of the library.
char chemin[4096];
}

EXPORTE const char* veskor_essai_chemin()
{
#ifdef _WIN32
    HMODULE module = nullptr;
    // Searching by this function's own address finds the library rather than the program, and
    // leaving the reference count unchanged does not keep it loaded.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&veskor_essai_chemin), &module))
        return "";
    wchar_t large[2048];
    const DWORD n = GetModuleFileNameW(module, large, 2048);
    if (n == 0 || n >= 2048)
        return "";
    const int t = WideCharToMultiByte(CP_UTF8, 0, large, static_cast<int>(n), chemin, sizeof chemin - 1,
                                      nullptr, nullptr);
    // The conversion is given n characters without their zero, so the end is written here.
    chemin[t > 0 ? t : 0] = '\0';
#else
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&veskor_essai_chemin), &info) || !info.dli_fname)
        return "";
    std::strncpy(chemin, info.dli_fname, sizeof chemin - 1);
#endif
    return chemin;
}
