/*
 * Keeps what identifies a reader apart from what is learned by querying it. The name, alias and
 * six integers are fixed by the constructor, while the four state values start at 0 and have
 * setters.
 */
#pragma once

#include <QString>

// Une ressource (un lecteur) déclarée au gestionnaire d'accès aux lecteurs.
class Ressource {
public:
    // Six consecutive int parameters follow the two strings, so the compiler can't detect two of
    // them swapped; keep to the order of the declaration.
    Ressource(const QString& nom, const QString& alias, int lad, int pad, int indexCanal, int typeCanal,
              int typeConnexion, int protocole)
        : m_nom(nom), m_alias(alias), m_lad(lad), m_pad(pad), m_indexCanal(indexCanal),
          m_typeCanal(typeCanal), m_typeConnexion(typeConnexion), m_protocole(protocole)
    {
    }

    QString nom() const { return m_nom; }
    QString alias() const { return m_alias; }
    int lad() const { return m_lad; }
    int pad() const { return m_pad; }
    int indexCanal() const { return m_indexCanal; }
    int typeCanal() const { return m_typeCanal; }
    int typeConnexion() const { return m_typeConnexion; }
    int protocole() const { return m_protocole; }
    int etatLecture() const { return m_etatLecture; }
    // The width of these types matters beyond this class: QDataStream writes a short on two bytes
    // and an int on four, and litRessources() reads into variables of the same types.
    short compteur() const { return m_compteur; }
    short etatPresence() const { return m_etatPresence; }
    short etatTension() const { return m_etatTension; }

    void setEtatLecture(int e) { m_etatLecture = e; }
    void setCompteur(short c) { m_compteur = c; }
    void setEtatPresence(short e) { m_etatPresence = e; }
    void setEtatTension(short e) { m_etatTension = e; }

private:
    QString m_nom;
    QString m_alias;
    int m_lad;
    int m_pad;
    int m_indexCanal;
    int m_typeCanal;
    int m_typeConnexion;
    int m_protocole;
    int m_etatLecture = 0;
    short m_compteur = 0;
    short m_etatPresence = 0;
    short m_etatTension = 0;
};
