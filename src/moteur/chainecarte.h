#pragma once

#include "premiermaillon.h"

#include <QList>
#include <QString>

class DiagnosticBuilder;

// La chaîne de la carte, du matériel au réseau : le lecteur, le service Carte à puce de Windows et
// Zerna, la carte, MRQ, Tessaro KPC, Korvel, le navigateur, le réseau. Chaque constat d'un
// diagnostic est rangé dans un maillon ; le premier maillon rompu est le plus bas qui porte un
// constat, avec une action, et les constats qu'il explique en sont les conséquences.
namespace chaine {

enum class Maillon { Lecteur, Service, Carte, MRQ, Tessaro, Korvel, Navigateur, Reseau, HorsChaine };
constexpr int NOMBRE_MAILLONS = 8;

// Les causes, dans l'ordre de la table : dans un même maillon, la première présente l'emporte.
enum class Cause {
    AucunLecteur,
    LecteurSerieAbsent,
    LecteurInaccessible,
    NomPortCOM,
    PortsCOM,
    BibliothequePCSC,
    ServicePCSC,
    LecteursInvisibles,
    ZernaAbsent,
    ZernaDefaillant,
    ZernaArrete,
    ZernaMalInstalle,
    AucuneCarte,
    CarteHorsTension,
    MRQDefaillant,
    MRQInitialisation,
    MRQMalInstalle,
    TessaroAbsent,
    TessaroSansModule,
    TessaroDefaillant,
    TessaroModuleEnErreur,
    TessaroMalInstalle,
    KorvelAbsent,
    KorvelMuet,
    KorvelSansVersion,
    KorvelInactif,
    NavigateurIllisible,
    InternetInaccessible,
    // Une phrase de la synthèse qui ne dit rien de la chaîne (veskor.ini, registre...).
    HorsChaine
};

// Une ligne de la table : le maillon, la cause, l'action. "%1" y est le logiciel en cause.
// `decouleDe` : les maillons (bits 1 << Maillon) dont la rupture explique un tel constat.
struct Ligne {
    Cause cause;
    Maillon maillon;
    const char* libelle;
    const char* action;
    unsigned decouleDe;
};
const QList<Ligne>& table();
const Ligne& ligne(Cause cause);
QString libelle(Maillon maillon);

// Un constat du diagnostic : sa cause (donc son maillon), son texte (la phrase de la synthèse quand
// il en a une), le logiciel en cause.
struct Constat {
    Cause cause;
    QString texte;
    QString logiciel;
};

// Le test du réseau : le code du gestionnaire de mise à jour (0, 1, 2 ; -1 inconnu) et son message.
struct Reseau {
    int code = -1;
    QString message;
};

// Tous les constats du dernier diagnostic du moteur ; chaque phrase de sa synthèse en est un.
QList<Constat> classe(DiagnosticBuilder& moteur, const Reseau& reseau);
// Le premier maillon rompu de ces constats.
PremierMaillon premierMaillon(const QList<Constat>& constats);
// Classe les constats du moteur, établit le premier maillon et le range dans son rapport.
PremierMaillon etablit(DiagnosticBuilder& moteur, const Reseau& reseau);

} // namespace chaine
