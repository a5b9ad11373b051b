// Outils des tests de la mise à jour : les pairs (serveur HTTP ou HTTPS de mise à jour, PKI d'essai
// et paquets MSI signés, dans outils/miseajour.h), la capture de la trace, un PATH modifié le temps
// d'un test.
#pragma once

#include "capturetrace.h"
#include "miseajour.h"

#include <QByteArray>
#include <QString>

namespace essaimaj {

using ::CaptureTrace;

// Place `repertoire` en tête de PATH (ou remplace PATH) jusqu'à la destruction.
class CheminProgrammes {
public:
    enum Mode { Devant, Remplace };
    CheminProgrammes(const QString& repertoire, Mode mode = Devant);
    ~CheminProgrammes();
    CheminProgrammes(const CheminProgrammes&) = delete;
    CheminProgrammes& operator=(const CheminProgrammes&) = delete;

private:
    QByteArray m_avant;
};

} // namespace essaimaj
