// Les saisies bornées des fenêtres.
#pragma once

class QTextEdit;

namespace saisie {

// Coupe le texte de l'éditeur à `maximum` caractères. La coupe rejoint la saisie qui l'a causée :
// une seule annulation défait les deux, et le curseur reste où il était tant que le texte va jusque-là.
// Rend vrai quand le texte a été coupé.
bool coupe(QTextEdit* editeur, int maximum);

} // namespace saisie
