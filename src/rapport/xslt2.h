#pragma once

#include "xslt1.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Les feuilles que libxslt ne transforme pas (celles en XSLT 2.0, ou toutes dans un programme construit
// sans libxslt) : QtXmlPatterns, dans un module à part (veskor-xslt2) que le programme ne charge que
// pour elles, et seulement depuis son propre répertoire. Le diagnostic et le rendu de la feuille du
// programme ne paient ainsi jamais le chargement de QtXmlPatterns.
namespace xslt2 {

// Ce que le module exporte, par la fonction veskor_xslt2_interface(). Les documents passés à la feuille
// (changements, réseau, premier maillon) sont liés chacun à la variable de son nom.
struct Interface {
    // Compile `feuille` d'avance sur un document vide et sur `documents` (remplacés au rendu) ;
    // `silencieux` écarte l'avertissement d'une feuille 1.0 lue en 2.0. Nul quand la feuille ne
    // compile pas.
    void* (*prepare)(const QString* feuille, const QList<xslt1::Document>* documents, bool silencieux);
    // Transforme `focus` par une feuille préparée, qui ne sert qu'une fois : elle garde ensuite des
    // documents qui n'existent plus. Faux quand ce document ne peut pas lui être donné.
    bool (*applique)(void* preparee, const QByteArray* focus, const QList<xslt1::Document>* documents,
                     QString* html);
    void (*libere)(void* preparee);
    // Transforme `focus` par `feuille`, compilée pour l'occasion.
    void (*transforme)(const QString* feuille, bool silencieux, const QByteArray* focus,
                       const QList<xslt1::Document>* documents, QString* html);
};

// Le module, chargé une fois au premier appel depuis le répertoire du programme ; nul quand il ne se
// charge pas, `chemin` disant alors où il était attendu.
const Interface* module(QString* chemin = nullptr);

} // namespace xslt2
