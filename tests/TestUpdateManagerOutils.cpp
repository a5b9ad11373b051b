#include "TestUpdateManagerOutils.h"

#include <QFile>

namespace essaimaj {

// ------------------------------------------------------------------ CheminProgrammes

CheminProgrammes::CheminProgrammes(const QString& repertoire, Mode mode) : m_avant(qgetenv("PATH"))
{
    qputenv("PATH",
            mode == Remplace ? QFile::encodeName(repertoire) : QFile::encodeName(repertoire) + ':' + m_avant);
}

CheminProgrammes::~CheminProgrammes()
{
    qputenv("PATH", m_avant);
}

} // namespace essaimaj
