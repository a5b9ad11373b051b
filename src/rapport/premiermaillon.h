#pragma once

#include <QDomDocument>
#include <QJsonValue>
#include <QList>
#include <QString>

// Où la chaîne de la carte casse d'abord, du lecteur au réseau : le maillon, sa cause, l'action à
// mener, et les constats qui en découlent. Le moteur l'établit une fois le test du réseau connu ;
// la fenêtre principale, le rapport et veskor-rapport le montrent.
class PremierMaillon {
public:
    enum class Etat { Correct, Rompu, EnAttente };

    struct Maillon {
        QString libelle;
        Etat etat = Etat::Correct;
    };
    struct Consequence {
        QString maillon;
        QString constat;
    };

    // Vrai quand un maillon est rompu ; une chaîne entière n'a ni ligne, ni section, ni clé JSON.
    bool rompu() const { return !maillon.isEmpty(); }
    // "Par où commencer : <maillon> — <action>", vide pour une chaîne entière.
    QString ligne() const;
    // Le document que lit la feuille de style (paramètre "premierMaillon") : <premierMaillon/> pour une
    // chaîne entière.
    QDomDocument document() const;
    // {"maillon", "cause", "action", "consequences": [{"maillon", "constat"}]}, ou null.
    QJsonValue json() const;

    QString maillon;
    QString cause;
    QString action;
    QList<Consequence> consequences;
    // Tous les maillons, du lecteur au réseau : corrects sous le maillon rompu, en attente au-dessus.
    QList<Maillon> chaine;
};
