/*
 * Holds the anomaly code and texts shared by the reader probes, and the two ways of building a
 * reader, with or without a trace.
 */
#include "lecteur.h"
#include "trace.h"

#include <QDebug>

QString Lecteur::messageN1 = QStringLiteral("N1 Lecteur");
QString Lecteur::messageN2 = QStringLiteral("N2 Lecteur");
QString Lecteur::messageN3 = QStringLiteral("N3 Lecteur");
int Lecteur::codeAnomalie = 0;

Lecteur::Lecteur(const QString& description, const QString& nom, int etat, int numero)
    : m_description(description), m_nom(nom), m_etat(etat), m_numero(numero)
{
    qDebug().noquote() << "Lecteur :" << trace::entreGuillemets(nom);
}

Lecteur::Lecteur(const QString& description, const QString& nom, int etat, int numero, SansTrace)
    : m_description(description), m_nom(nom), m_etat(etat), m_numero(numero)
{
}

// The SansTrace tag selects the silent constructor. The caller owns the object returned.
Lecteur* Lecteur::relu(const QString& description, const QString& nom, int etat, int numero, int etatCarte)
{
    auto* l = new Lecteur(description, nom, etat, numero, SansTrace());
    l->setEtatCarte(etatCarte);
    return l;
}
