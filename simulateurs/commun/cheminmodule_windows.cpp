/*
 * Finds the module that covers the address, reads its path as UTF-16 and converts it to UTF-8; a
 * failed lookup gives an empty string.
 */
#include "cheminmodule.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace simulateur {

std::string cheminModule(const void* adresse)
{
    HMODULE module = nullptr;
    // The flags make the address stand in for a module name and leave the reference count alone,
    // so no FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(adresse), &module))
        return std::string();
    std::vector<wchar_t> large(32768);
    const DWORD n = GetModuleFileNameW(module, large.data(), static_cast<DWORD>(large.size()));
    if (n == 0 || n >= large.size())
        return std::string();
    const int taille =
        WideCharToMultiByte(CP_UTF8, 0, large.data(), static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string chemin(static_cast<std::size_t>(taille), '\0');
    WideCharToMultiByte(CP_UTF8, 0, large.data(), static_cast<int>(n), chemin.data(), taille, nullptr,
                        nullptr);
    return chemin;
}

} // namespace simulateur
