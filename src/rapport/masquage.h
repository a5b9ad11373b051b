// Ce qui ne quitte pas le poste : le masquage des données personnelles d'un rapport envoyé au service
// d'assistance. Le nom du compte Windows devient <utilisateur> et celui de l'ordinateur <poste>,
// partout ; dans les extraits des fichiers journaux et des fichiers ini, les adresses électroniques,
// les numéros de sécurité sociale, les identifiants professionnels (9 ou 11 chiffres) et les adresses
// IP autres que la boucle locale deviennent une marque de leur genre. L'identifiant de la machine
// reste : l'assistance range les rapports sous lui.
#pragma once

#include "changements.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>

namespace masquage {

enum Genre { Utilisateur, Poste, Courriel, Nir, Identifiant, AdresseIp };
inline constexpr int NOMBRE_GENRES = 6;

// La marque qui remplace une donnée de ce genre : "<utilisateur>", "<poste>", "<courriel>", "<nir>",
// "<identifiant>", "<adresse-ip>".
QString marque(Genre genre);

// Le compte des remplacements faits, par genre.
struct Bilan {
    std::array<int, NOMBRE_GENRES> nombres{};
    int total() const;
    // "2 noms du compte, 1 adresse IP" ; "aucune donnée personnelle trouvée" quand rien n'a été masqué.
    QString texte() const;
};

// Les noms du poste à masquer.
struct Identite {
    QStringList comptes; // le nom du compte, et celui du dossier du profil quand il diffère
    QStringList postes;  // le nom de l'ordinateur
    // Ceux de ce poste : le compte et l'ordinateur que le système donne, le dossier de USERPROFILE.
    static Identite duPoste();
};

class Masque {
public:
    explicit Masque(const Identite& identite);

    // Les noms du compte et de l'ordinateur, mots entiers, sans tenir compte de la casse (un nom d'un
    // seul caractère n'est masqué que comme élément d'un chemin).
    QString noms(const QString& texte, Bilan* bilan = nullptr) const;
    // Une ligne d'un fichier journal ou ini : les noms, puis les données personnelles.
    QString ligne(const QString& texte, Bilan* bilan = nullptr) const;

private:
    QRegularExpression m_comptes;
    QRegularExpression m_postes;
};

// Une copie masquée du rapport (document de rapport.xml). Sans les journaux, chaque fichier journal
// ne garde qu'une ligne qui dit que ses extraits ne sont pas joints.
QDomDocument masqueRapport(const QDomDocument& rapport, const Masque& masque, bool joindreJournaux,
                           Bilan* bilan = nullptr);
Changements masqueChangements(const Changements& changements, const Masque& masque);

// La ligne qui tient la place des extraits d'un fichier journal non joints.
QString texteJournauxNonJoints();

// Le HTML d'un rapport masqué, chaque marque mise en évidence (hors des balises seulement).
QString surligne(const QString& html);

} // namespace masquage
