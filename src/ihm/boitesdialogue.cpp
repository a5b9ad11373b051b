/*
 * Shows message boxes and the file selector through one gate, where an installed hook can answer
 * in place of the screen. Each public function describes its box to intercepte(), and calls Qt
 * only when that returns false. The hook is shared by the whole program and stays in place for
 * each following box until it is replaced or removed.
 */
#include "boitesdialogue.h"

#include <QFileDialog>

namespace boites {

namespace {

// A local static is built on first use, so the hook can be set even during the initialization of
// other static objects.
Crochet& crochet()
{
    static Crochet c;
    return c;
}

// Returns false and leaves reponse untouched when no hook is set. An empty std::function must not
// be called: it would throw std::bad_function_call.
bool intercepte(const Boite& b, QFileDialog* selecteur, QMessageBox::StandardButton& reponse)
{
    if (!crochet())
        return false;
    reponse = crochet()(b, selecteur);
    return true;
}

} // namespace

void repondAvec(Crochet c)
{
    crochet() = std::move(c);
}

void retireCrochet()
{
    crochet() = nullptr;
}

bool crochetActif()
{
    return static_cast<bool>(crochet());
}

// With a hook, its answer is returned unchanged, without being compared with boutons. The parent
// and the default button then play no part.
QMessageBox::StandardButton question(QWidget* parent, const QString& titre, const QString& texte,
                                     QMessageBox::StandardButtons boutons,
                                     QMessageBox::StandardButton parDefaut)
{
    QMessageBox::StandardButton r = QMessageBox::NoButton;
    if (intercepte({QStringLiteral("question"), titre, texte}, nullptr, r))
        return r;
    return QMessageBox::question(parent, titre, texte, boutons, parDefaut);
}

// The hook's answer is discarded, since this box offers nothing but OK; the hook still receives
// the title and the text.
void information(QWidget* parent, const QString& titre, const QString& texte)
{
    QMessageBox::StandardButton r = QMessageBox::NoButton;
    if (intercepte({QStringLiteral("information"), titre, texte}, nullptr, r))
        return;
    QMessageBox::information(parent, titre, texte, QMessageBox::Ok);
}

void avertissement(QWidget* parent, const QString& titre, const QString& texte)
{
    QMessageBox::StandardButton r = QMessageBox::NoButton;
    if (intercepte({QStringLiteral("avertissement"), titre, texte}, nullptr, r))
        return;
    QMessageBox::warning(parent, titre, texte, QMessageBox::Ok);
}

void apropos(QWidget* parent, const QString& titre, const QString& texte)
{
    QMessageBox::StandardButton r = QMessageBox::NoButton;
    if (intercepte({QStringLiteral("apropos"), titre, texte}, nullptr, r))
        return;
    QMessageBox::about(parent, titre, texte);
}

bool executeSelecteur(QFileDialog& selecteur)
{
    QMessageBox::StandardButton r = QMessageBox::NoButton;
    // The selector itself is passed along so that the hook can set its selection before answering.
    // Only Ok means accepted: an answer of Yes gives false.
    if (intercepte({QStringLiteral("selecteur"), selecteur.windowTitle(), QString()}, &selecteur, r))
        return r == QMessageBox::Ok;
    return selecteur.exec() == QDialog::Accepted;
}

} // namespace boites
