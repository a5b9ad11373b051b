#pragma once

#include "plateforme.h"

#include <QString>

#include <vector>

// Un processus d'un logiciel, désigné par son nom d'exécutable, avec le nombre d'instances en cours.
class Processus {
public:
    explicit Processus(const QString& nom);

    QString nom() const { return m_nom; }
    int nombre() const { return m_nombre; }

    // Compte les processus en cours dont l'exécutable contient la clé (sans casse). Pendant la vie
    // d'un Instantane du même fil, sur la liste des processus prise au premier compte.
    int compte();
    // Arrête les processus correspondants (50 au plus) ; rend le nombre de ceux trouvés.
    int arrete();

    // Une seule lecture de la liste des processus pour tous les comptes du fil courant, le temps de
    // sa vie (un diagnostic) : prise au premier compte, oubliée à sa destruction.
    class Instantane {
    public:
        Instantane();
        ~Instantane();
        Instantane(const Instantane&) = delete;
        Instantane& operator=(const Instantane&) = delete;

    private:
        Instantane* m_precedent;
        bool m_pris = false;
        bool m_lu = false;
        std::vector<plateforme::ProcessusActif> m_liste;
        friend class Processus;
    };

private:
    void calculeCle();

    QString m_nom;
    QString m_cle;
    int m_nombre = 0;
};
