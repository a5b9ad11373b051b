#pragma once

// Textes et images partagés par plusieurs fenêtres et par le rapport.
namespace veskor {
inline constexpr const char VERSION_PROGRAMME[] = "1.32.02";
inline constexpr const char VERSION_COURTE[] = "1.32";
inline constexpr const char IMAGE_CORRECT[] = ":/ressources/ok.png";
inline constexpr const char IMAGE_DEFAUT[] = ":/ressources/no.png";
inline constexpr const char TEXTE_FICHIER_ABSENT[] = "FICHIER ABSENT";
inline constexpr const char TEXTE_AUCUNE_ANOMALIE[] = "veskor n'a détecté aucune anomalie.";
inline constexpr const char TEXTE_MISE_A_JOUR[] = "Une mise à jour du logiciel veskor est disponible.";
} // namespace veskor
