// Boîtes de message et choix de répertoire du programme, avec un crochet « réponse suivante »
// qui permet aux tests de répondre à la place d'une personne.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace boites {

QMessageBox::StandardButton question(QWidget* parent, const QString& titre, const QString& texte,
                                     QMessageBox::StandardButtons boutons,
                                     QMessageBox::StandardButton parDefaut = QMessageBox::NoButton);
void information(QWidget* parent, const QString& titre, const QString& texte);
void avertissement(QWidget* parent, const QString& titre, const QString& texte);
void apropos(QWidget* parent, const QString& titre, const QString& texte);
// Exécute le sélecteur de fichiers ; rend vrai quand il a été accepté.
bool executeSelecteur(QFileDialog& selecteur);

// Ce que voit une boîte au lieu d'être montrée : son titre et son texte.
struct Boite {
    QString genre; // "question", "information", "avertissement", "apropos", "selecteur"
    QString titre;
    QString texte;
};

// Pour les tests : la prochaine boîte n'est pas montrée ; le crochet reçoit sa description et
// rend la réponse (un bouton ; pour le sélecteur, QMessageBox::Ok l'accepte et le crochet
// choisit lui-même le répertoire sur la QFileDialog reçue en second argument).
using Crochet = std::function<QMessageBox::StandardButton(const Boite&, QFileDialog*)>;
void repondAvec(Crochet crochet);
void retireCrochet();
bool crochetActif();

} // namespace boites
