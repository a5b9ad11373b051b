// Petits services communs aux fichiers de posix/.
#pragma once

#include <string>
#include <vector>

namespace plateforme {

// Les entrées absolues de PATH, dans l'ordre ; une entrée relative (vide, ".", "bin") désignerait
// le répertoire courant et n'y est jamais.
std::vector<std::string> repertoiresPath();

} // namespace plateforme
