#pragma once

#include <QList>
#include <QString>

// Un port de communication série du poste.
class PortCOM {
public:
    PortCOM(const QString& nom, const QString& description, int numero)
        : m_nom(nom), m_numero(numero), m_description(description)
    {
    }

    QString nom() const { return m_nom; }
    int numero() const { return m_numero; }
    QString description() const { return m_description; }

    // Règle les textes d'anomalie d'après codeAnomalie ; appelée à la fin de chaque liste.
    static void retreive();

    static QString messageN1;
    static QString messageN2;
    static int codeAnomalie;

private:
    QString m_nom;
    int m_numero;
    QString m_description;
};

// Liste des ports de la classe Ports du poste.
class PortCOMW {
public:
    static int retreive(QList<PortCOM*>& portsCOM);
    // Numéro lu dans un nom convivial ("... (COM3)") : 0 quand il n'y en a pas de lisible, -1 sans "COM".
    static int numeroPort(const QString& nomConvivial);
};
