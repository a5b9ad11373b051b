/*
 * Trims an editor's text through a separate cursor, as one undoable edit.
 */
#include "saisie.h"

#include <QTextCursor>
#include <QTextEdit>

namespace saisie {

bool coupe(QTextEdit* editeur, int maximum)
{
    if (editeur->toPlainText().size() <= maximum)
        return false;
    QTextCursor coupe(editeur->document());
    coupe.joinPreviousEditBlock();
    coupe.setPosition(maximum);
    // With a maximum of 5, "abcdefgh" has "fgh" selected and keeps "abcde".
    coupe.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    coupe.removeSelectedText();
    coupe.endEditBlock();
    return true;
}

} // namespace saisie
