// Petits services communs aux fichiers de posix/.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plateforme {

class MagasinReg;

// Le magasin de registre tel qu'il est sur disque maintenant (relu seulement quand il a changé).
std::shared_ptr<const MagasinReg> instantaneRegistre();
// Une valeur lue dans un instantané, avec les règles de registreLitValeur.
bool litValeurRegistre(const MagasinReg& magasin, const std::string& racine, const std::string& cle,
                       const std::string& nom, std::string& valeur);

// Les entrées absolues de PATH, dans l'ordre ; une entrée relative (vide, ".", "bin") désignerait
// le répertoire courant et n'y est jamais.
std::vector<std::string> repertoiresPath();

} // namespace plateforme
