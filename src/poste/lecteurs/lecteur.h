#pragma once

#include <QString>

// Un lecteur de cartes, tel que la fenêtre principale le montre et que le rapport l'écrit.
class Lecteur {
public:
    Lecteur(const QString& description, const QString& nom, int etat, int numero);

    QString description() const { return m_description; }
    QString nom() const { return m_nom; }
    int etatCarte() const { return m_etatCarte; }
    int etat() const { return m_etat; }
    int numero() const { return m_numero; }
    void setEtatCarte(int e) { m_etatCarte = e; }

    // Un lecteur trouvé par veskor-sonde, qui l'a déjà tracé.
    static Lecteur* relu(const QString& description, const QString& nom, int etat, int numero, int etatCarte);

    // Le début du nom d'un lecteur PC/SC (suivi de son numéro) et d'un lecteur série (de son port).
    static constexpr char PREFIXE_PCSC[] = "Lecteur PC/SC n°";
    static constexpr char PREFIXE_SERIE[] = "Lecteur LKP COM";

    // Textes d'anomalie communs aux deux sondes de lecteurs d'un diagnostic.
    static QString messageN1;
    static QString messageN2;
    static QString messageN3;
    static int codeAnomalie;

private:
    struct SansTrace {};
    Lecteur(const QString& description, const QString& nom, int etat, int numero, SansTrace);

    QString m_description;
    QString m_nom;
    int m_etatCarte = 1;
    int m_etat;
    int m_numero;
};
