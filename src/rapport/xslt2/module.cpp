// veskor-xslt2 : les feuilles de style transformées par QtXmlPatterns (XSLT 2.0), chargé par le
// programme quand une feuille en a besoin. QXmlQuery ne sert nulle part ailleurs.
#include "xslt2.h"

#include <QAbstractMessageHandler>
#include <QBuffer>
#include <QDebug>
#include <QXmlNamePool>
#include <QXmlQuery>

#include <utility>

namespace {

// Une feuille XSLT 1.0 que QtXmlPatterns transforme (le programme construit sans libxslt) : il le
// signale à chaque rendu par un avertissement, qui n'a rien à faire dans la trace.
class SansAvertissement : public QAbstractMessageHandler {
protected:
    void handleMessage(QtMsgType type, const QString& description, const QUrl&,
                       const QSourceLocation&) override
    {
        if (type != QtWarningMsg)
            qWarning().noquote() << description;
    }
};

QByteArray declarationVide()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rapport/>");
}

// La feuille compilée d'avance, sur un document vide : le document du rapport ne devient le point
// de départ de la transformation qu'au rendu.
struct Preparee {
    QBuffer vide;
    QBuffer changements;
    QBuffer reseau;
    QXmlNamePool noms;
    SansAvertissement sansAvertissement;
    QXmlQuery requete{QXmlQuery::XSLT20, noms};
};

void* prepare(const QString* feuille, const QByteArray* changements, const QByteArray* reseau,
              bool silencieux)
{
    auto* p = new Preparee;
    p->vide.setData(declarationVide());
    p->vide.open(QIODevice::ReadOnly);
    p->requete.setFocus(&p->vide);
    // Les documents du rendu prendront la place de ceux-ci.
    p->changements.setData(*changements);
    p->changements.open(QIODevice::ReadOnly);
    p->requete.bindVariable(QStringLiteral("changements"), &p->changements);
    p->reseau.setData(*reseau);
    p->reseau.open(QIODevice::ReadOnly);
    p->requete.bindVariable(QStringLiteral("reseau"), &p->reseau);
    if (silencieux)
        p->requete.setMessageHandler(&p->sansAvertissement);
    p->requete.setQuery(*feuille, QUrl());
    if (!p->requete.isValid()) {
        delete p;
        return nullptr;
    }
    return p;
}

// Les trois documents d'un rendu, lus par la transformation.
struct Documents {
    QBuffer focus;
    QBuffer changements;
    QBuffer reseau;

    Documents(const QByteArray* f, const QByteArray* c, const QByteArray* r)
    {
        for (auto [tampon, octets] : {std::pair{&focus, f}, {&changements, c}, {&reseau, r}}) {
            tampon->setData(*octets);
            tampon->open(QIODevice::ReadOnly);
        }
    }

    void lie(QXmlQuery& requete)
    {
        requete.bindVariable(QStringLiteral("changements"), &changements);
        requete.bindVariable(QStringLiteral("reseau"), &reseau);
    }
};

bool applique(void* preparee, const QByteArray* focus, const QByteArray* changements,
              const QByteArray* reseau, QString* html)
{
    auto* p = static_cast<Preparee*>(preparee);
    Documents documents(focus, changements, reseau);
    if (!p->requete.setFocus(&documents.focus))
        return false;
    // Qt recompile la feuille si ces documents le demandent.
    documents.lie(p->requete);
    p->requete.evaluateTo(html);
    return true;
}

void libere(void* preparee)
{
    delete static_cast<Preparee*>(preparee);
}

void transforme(const QString* feuille, bool silencieux, const QByteArray* focus,
                const QByteArray* changements, const QByteArray* reseau, QString* html)
{
    Documents documents(focus, changements, reseau);
    QXmlNamePool noms;
    QXmlQuery requete(QXmlQuery::XSLT20, noms);
    SansAvertissement sansAvertissement;
    if (silencieux)
        requete.setMessageHandler(&sansAvertissement);
    requete.setFocus(&documents.focus);
    documents.lie(requete);
    requete.setQuery(*feuille, QUrl());
    requete.evaluateTo(html);
}

const xslt2::Interface INTERFACE = {prepare, applique, libere, transforme};

} // namespace

extern "C" Q_DECL_EXPORT const xslt2::Interface* veskor_xslt2_interface()
{
    return &INTERFACE;
}
