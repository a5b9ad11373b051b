// Harnais du lecteur de la configuration de NKA : aucune longueur du tampon ne doit faire lire
// hors de lui.
#include "configurationnka.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    static const bool installe = (qInstallMessageHandler(silence), true);
    Q_UNUSED(installe);
    // Une copie exacte : un octet lu au-delà tombe hors de l'allocation.
    const std::vector<std::uint8_t> tampon(donnees, donnees + taille);
    const ConfigurationNKA c = lisConfigurationNKA(tampon.data(), tampon.size());
    // Un texte lu vient d'un champ du tampon : il ne peut pas être plus long que lui.
    if (static_cast<std::size_t>(c.versionNKA.size()) > taille)
        __builtin_trap();
    for (int m = 0; m < NombreModulesNK; ++m) {
        if (static_cast<std::size_t>(c.versions[m].size()) > taille ||
            static_cast<std::size_t>(c.tables[m].size()) > taille)
            __builtin_trap();
    }
    return 0;
}
