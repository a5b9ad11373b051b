#pragma once

#include <QString>

// Un processus d'un logiciel, désigné par son nom d'exécutable, avec le nombre d'instances en cours.
class Processus {
public:
    explicit Processus(const QString& nom);

    QString nom() const { return m_nom; }
    int nombre() const { return m_nombre; }

    // Compte les processus en cours dont l'exécutable contient la clé (sans casse).
    int compte();
    // Arrête les processus correspondants (50 au plus) ; rend le nombre de ceux trouvés.
    int arrete();

private:
    void calculeCle();

    QString m_nom;
    QString m_cle;
    int m_nombre = 0;
};
