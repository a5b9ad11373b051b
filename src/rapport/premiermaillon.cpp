/*
 * Renders the first broken link of a chain as a sentence, an XML document and a JSON value. All
 * three depend on rompu(), true once maillon is filled, and give an empty form otherwise. Only the
 * XML carries the whole chain with the state of each link.
 */
#include "premiermaillon.h"

#include "rapporttechnique.h"

#include <QJsonArray>
#include <QJsonObject>

QString PremierMaillon::ligne() const
{
    if (!rompu())
        return QString();
    return QStringLiteral("Par où commencer : ") + maillon + QStringLiteral(" — ") + action;
}

QDomDocument PremierMaillon::document() const
{
    QDomDocument d;
    QDomElement racine = d.createElement(QStringLiteral("premierMaillon"));
    d.appendChild(racine);
    // The root is already attached, so an unbroken chain gives a document with an empty root
    // element and not a null document.
    if (!rompu())
        return d;
    // The returned element is a handle on the node just attached, so the attribute set on lien
    // later reaches the document. texteSur is applied here, which covers each text written.
    auto enfant = [&d](QDomElement& parent, const QString& nom, const QString& texte) {
        QDomElement e = d.createElement(nom);
        e.appendChild(d.createTextNode(RapportTechnique::texteSur(texte)));
        parent.appendChild(e);
        return e;
    };
    enfant(racine, QStringLiteral("maillon"), maillon);
    enfant(racine, QStringLiteral("cause"), cause);
    enfant(racine, QStringLiteral("action"), action);
    QDomElement liens = d.createElement(QStringLiteral("chaine"));
    racine.appendChild(liens);
    for (const Maillon& m : chaine) {
        QDomElement lien = enfant(liens, QStringLiteral("lien"), m.libelle);
        lien.setAttribute(QStringLiteral("etat"), m.etat == Etat::Correct ? QStringLiteral("correct")
                                                  : m.etat == Etat::Rompu ? QStringLiteral("rompu")
                                                                          : QStringLiteral("attente"));
    }
    QDomElement liste = d.createElement(QStringLiteral("consequences"));
    racine.appendChild(liste);
    for (const Consequence& c : consequences) {
        QDomElement e = d.createElement(QStringLiteral("consequence"));
        liste.appendChild(e);
        enfant(e, QStringLiteral("maillon"), c.maillon);
        enfant(e, QStringLiteral("constat"), c.constat);
    }
    return d;
}

QJsonValue PremierMaillon::json() const
{
    // A default QJsonValue is null, so the report keeps its premierMaillon key with a null value.
    if (!rompu())
        return QJsonValue();
    // Les textes du poste, comme dans rapport.xml.
    const auto sur = &RapportTechnique::texteSur;
    QJsonArray liste;
    for (const Consequence& c : consequences)
        liste.append(QJsonObject{{QStringLiteral("maillon"), sur(c.maillon)},
                                 {QStringLiteral("constat"), sur(c.constat)}});
    return QJsonObject{{QStringLiteral("maillon"), sur(maillon)},
                       {QStringLiteral("cause"), sur(cause)},
                       {QStringLiteral("action"), sur(action)},
                       {QStringLiteral("consequences"), liste}};
}
