// veskor-xslt2 : les feuilles de style transformées par QtXmlPatterns (XSLT 2.0), chargé par le
// programme quand une feuille en a besoin. QXmlQuery ne sert nulle part ailleurs.
#include "xslt2.h"

#include <QAbstractMessageHandler>
#include <QBuffer>
#include <QDebug>
#include <QXmlNamePool>
#include <QXmlQuery>

#include <memory>
#include <utility>
#include <vector>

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

// Les documents passés à la feuille, chacun lié à la variable de son nom.
class Documents {
public:
    explicit Documents(const QList<xslt1::Document>& documents)
    {
        for (const xslt1::Document& d : documents) {
            auto tampon = std::make_unique<QBuffer>();
            tampon->setData(d.xml);
            tampon->open(QIODevice::ReadOnly);
            m_tampons.emplace_back(QString::fromLatin1(d.nom), std::move(tampon));
        }
    }

    void lie(QXmlQuery& requete)
    {
        for (auto& [nom, tampon] : m_tampons)
            requete.bindVariable(nom, tampon.get());
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QBuffer>>> m_tampons;
};

// La feuille compilée d'avance, sur un document vide : le document du rapport ne devient le point
// de départ de la transformation qu'au rendu.
struct Preparee {
    explicit Preparee(const QList<xslt1::Document>& d) : documents(d) {}
    QBuffer vide;
    Documents documents;
    QXmlNamePool noms;
    SansAvertissement sansAvertissement;
    QXmlQuery requete{QXmlQuery::XSLT20, noms};
};

void* prepare(const QString* feuille, const QList<xslt1::Document>* documents, bool silencieux)
{
    auto* p = new Preparee(*documents);
    p->vide.setData(declarationVide());
    p->vide.open(QIODevice::ReadOnly);
    p->requete.setFocus(&p->vide);
    // Les documents du rendu prendront la place de ceux-ci.
    p->documents.lie(p->requete);
    if (silencieux)
        p->requete.setMessageHandler(&p->sansAvertissement);
    p->requete.setQuery(*feuille, QUrl());
    if (!p->requete.isValid()) {
        delete p;
        return nullptr;
    }
    return p;
}

// Le document du rapport, point de départ de la transformation.
struct Focus : QBuffer {
    explicit Focus(const QByteArray& octets)
    {
        setData(octets);
        open(QIODevice::ReadOnly);
    }
};

bool applique(void* preparee, const QByteArray* focus, const QList<xslt1::Document>* documents, QString* html)
{
    auto* p = static_cast<Preparee*>(preparee);
    Focus document(*focus);
    Documents lies(*documents);
    if (!p->requete.setFocus(&document))
        return false;
    // Qt recompile la feuille si ces documents le demandent.
    lies.lie(p->requete);
    p->requete.evaluateTo(html);
    return true;
}

void libere(void* preparee)
{
    delete static_cast<Preparee*>(preparee);
}

void transforme(const QString* feuille, bool silencieux, const QByteArray* focus,
                const QList<xslt1::Document>* documents, QString* html)
{
    Focus document(*focus);
    Documents lies(*documents);
    QXmlNamePool noms;
    QXmlQuery requete(QXmlQuery::XSLT20, noms);
    SansAvertissement sansAvertissement;
    if (silencieux)
        requete.setMessageHandler(&sansAvertissement);
    requete.setFocus(&document);
    lies.lie(requete);
    requete.setQuery(*feuille, QUrl());
    requete.evaluateTo(html);
}

const xslt2::Interface INTERFACE = {prepare, applique, libere, transforme};

} // namespace

extern "C" Q_DECL_EXPORT const xslt2::Interface* veskor_xslt2_interface()
{
    return &INTERFACE;
}
