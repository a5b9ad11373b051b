// Comparaison de numéros de version.
#pragma once

#include <QString>

#include <optional>

// Compare deux numéros de version champ par champ, en nombres : "1.4.00" < "1.32.02" < "1.100.00".
// Un numéro est fait de champs de chiffres séparés par des points (blancs autour ignorés) ; un champ
// absent vaut 0 ("1.33" = "1.33.0"). Rend -1, 0 ou 1 ; rien quand l'un des deux n'est pas un
// numéro de version.
std::optional<int> compareVersions(const QString& a, const QString& b);
