/*
 * Asks the dynamic loader which loaded object covers the address; no match gives empty.
 */
#include "cheminmodule.h"

#include <dlfcn.h>

namespace simulateur {

std::string cheminModule(const void* adresse)
{
    Dl_info info{};
    if (dladdr(adresse, &info) == 0 || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

} // namespace simulateur
