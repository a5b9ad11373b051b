/*
 * Builds the XML tree of a diagnostic as a QDomDocument: a root with ten containers that the
 * ajoute methods fill. initRapportTechnique() creates the tree, or chargeDocument() adopts an
 * existing one, and both set the element handles that the later calls append to, so one of them
 * has to come before any addition; the constructor takes care of the first case. Text for the
 * children goes through enfant(), which cleans it with texteSur() before it becomes a text node.
 * Additions follow call order and nothing is deduplicated or replaced, so a new diagnostic on the
 * same object needs a fresh initRapportTechnique().
 */
#include "rapporttechnique.h"

#include "composant.h"
#include "constantes.h"
#include "fichier.h"
#include "infosysteme.h"
#include "installation.h"
#include "lecteur.h"
#include "navigateur.h"
#include "portcom.h"
#include "processus.h"
#include "produit.h"
#include "ressource.h"

#include <QDate>
#include <QDebug>
#include <QLocale>
#include <QTime>

RapportTechnique::RapportTechnique()
{
    initRapportTechnique();
}

// Each rejected UTF-16 unit becomes one space, so the length and the position of the other
// characters do not change, and the size read before the loop stays valid.
QString RapportTechnique::texteSur(const QString& texte)
{
    QString r = texte;
    const int n = r.size();
    for (int i = 0; i < n; ++i) {
        const ushort u = r.at(i).unicode();
        // Tab, line feed and carriage return are below 0x20 and are replaced too, although XML
        // allows them: "a\nb" comes out as "a b". A value that must keep its lines has to be split
        // into several elements first, as creeListeFichiers() does.
        bool remplace = u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0xFFFE || u == 0xFFFF;
        // A high surrogate is kept only when a low one follows. For U+1F600, stored as D83D DE00,
        // the index steps over DE00 so that the next turn does not take it for a lone half; D83D
        // followed by "x" becomes a space, then "x".
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(r.at(i + 1).unicode())) {
                ++i;
                continue;
            }
            remplace = true;
        } else if (QChar::isLowSurrogate(u)) {
            remplace = true;
        }
        if (remplace)
            r[i] = QLatin1Char(' ');
    }
    return r;
}

// The element is created even when the text is empty, so a reader finds the tag in both cases and
// tells them apart by its content. The returned handle refers to the node already attached to the
// parent.
QDomElement RapportTechnique::enfant(QDomElement& parent, const QString& nom, const QString& texte)
{
    QDomElement e = m_document.createElement(nom);
    parent.appendChild(e);
    if (!texte.isEmpty())
        e.appendChild(m_document.createTextNode(texteSur(texte)));
    return e;
}

// QDomDocument copies share their nodes, so a later ajoute call also changes the caller's
// document. Changes, network result and first broken link are left as they were; they are not read
// from the document.
void RapportTechnique::chargeDocument(const QDomDocument& document, const QDateTime& date)
{
    m_document = document;
    m_dateHeure = date;
    m_racine = m_document.documentElement();
    const struct {
        QDomElement* element;
        const char* nom;
    } conteneurs[] = {{&m_syntheses, "syntheses"},     {&m_produits, "produits"},
                      {&m_navigateurs, "navigateurs"}, {&m_infoSysteme, "infoSysteme"},
                      {&m_portcoms, "portcoms"},       {&m_titre, "titre"},
                      {&m_dateDiagnostic, "dateDiagnostic"}, {&m_lecteurs, "lecteurs"},
                      {&m_cartes, "cartes"},           {&m_reseauDiagnostic, "reseauDiagnostic"}};
    // Only direct children of the root are searched. A container absent from the document gives a
    // null element, and appending to a null QDomElement adds nothing.
    for (const auto& c : conteneurs)
        *c.element = m_racine.firstChildElement(QLatin1String(c.nom));
}

void RapportTechnique::initRapportTechnique()
{
    qDebug() << ">>RapportTechnique::initRapportTechnique<<";
    m_codeErreur = 0;
    m_messageErreur.clear();
    // clear() detaches this object from the old tree instead of emptying it, so a copy held
    // elsewhere keeps its content. The next createElement() starts a new document.
    m_document.clear();
    m_racine = m_document.createElement(QStringLiteral("diagnostic"));
    m_syntheses = m_document.createElement(QStringLiteral("syntheses"));
    m_produits = m_document.createElement(QStringLiteral("produits"));
    m_navigateurs = m_document.createElement(QStringLiteral("navigateurs"));
    m_infoSysteme = m_document.createElement(QStringLiteral("infoSysteme"));
    m_portcoms = m_document.createElement(QStringLiteral("portcoms"));
    m_titre = m_document.createElement(QStringLiteral("titre"));
    m_dateDiagnostic = m_document.createElement(QStringLiteral("dateDiagnostic"));
    m_lecteurs = m_document.createElement(QStringLiteral("lecteurs"));
    m_cartes = m_document.createElement(QStringLiteral("cartes"));
    m_reseauDiagnostic = m_document.createElement(QStringLiteral("reseauDiagnostic"));
    m_document.appendChild(m_racine);
    m_racine.setAttribute(QStringLiteral("target"), QStringLiteral("WIN32"));
    // This order is the order of the sections in the XML. The members are handles to the attached
    // nodes, which is why they can be filled afterwards.
    for (QDomElement* e : {&m_syntheses, &m_produits, &m_navigateurs, &m_infoSysteme, &m_portcoms, &m_titre,
                           &m_dateDiagnostic, &m_lecteurs, &m_cartes, &m_reseauDiagnostic})
        m_racine.appendChild(*e);
    m_titre.appendChild(m_document.createTextNode(QStringLiteral("Rapport de Diagnostic Ardenza (Veskor v") +
                                                  QLatin1String(veskor::VERSION_PROGRAMME) +
                                                  QLatin1Char(')')));
    const QLocale locale = QLocale::system();
    // The clock is read once, so dateHeure() and the text of dateDiagnostic describe the same
    // moment. The date uses the month name of the system locale, the time a 24-hour form: 5 March
    // at 14:07 ends in " 14:07".
    m_dateHeure = QDateTime::currentDateTime();
    // These results live outside the XML tree, so they need their own reset, or a second
    // diagnostic would show those of the first. The fallback style sheet is a setting and is kept.
    m_changements = Changements();
    m_resultatReseau.clear();
    m_miseAJour.clear();
    m_premierMaillon = PremierMaillon();
    m_dateDiagnostic.appendChild(m_document.createTextNode(
        texteSur(locale.toString(m_dateHeure.date(), QStringLiteral("dd MMM yyyy")) +
                 m_dateHeure.time().toString(QStringLiteral(" hh:mm")))));
    // The declaration must precede the root, hence the insertion before the first child. Its
    // encoding also governs which characters QDomDocument writes as references, and must agree
    // with the codec used to write rapport.xml.
    m_document.insertBefore(
        m_document.createProcessingInstruction(QStringLiteral("xml"),
                                               QStringLiteral("version=\"1.0\" encoding=\"ISO-8859-1\"")),
        m_document.firstChild());
}

// The product must not be null. Resources, components, logs and ini files get a container only
// when there are some, while processus and installations are present even when empty.
void RapportTechnique::ajouteProduit(const Produit* p)
{
    QDomElement produit = m_document.createElement(QStringLiteral("produit"));
    m_produits.appendChild(produit);
    enfant(produit, QStringLiteral("nom"), p->nom());
    enfant(produit, QStringLiteral("etat"), QString::number(p->etat()));
    enfant(produit, QStringLiteral("version"), p->version());
    enfant(produit, QStringLiteral("commentaire"), p->commentaire());

    if (!p->ressources().isEmpty()) {
        QDomElement ressources = m_document.createElement(QStringLiteral("ressources"));
        produit.appendChild(ressources);
        int numero = 0;
        for (const Ressource* r : p->ressources()) {
            QDomElement e = m_document.createElement(QStringLiteral("ressource"));
            ressources.appendChild(e);
            // Numbering starts at 1 and restarts for each product.
            e.setAttribute(QStringLiteral("numero"), QString::number(++numero));
            enfant(e, QStringLiteral("nom"), r->nom());
            enfant(e, QStringLiteral("alias"), r->alias());
            enfant(e, QStringLiteral("lad"), QString::number(r->lad()));
            enfant(e, QStringLiteral("pad"), QString::number(r->pad()));
            enfant(e, QStringLiteral("indexCanal"), QString::number(r->indexCanal()));
            enfant(e, QStringLiteral("typeCanal"), QString::number(r->typeCanal()));
            enfant(e, QStringLiteral("typeConnexion"), QString::number(r->typeConnexion()));
            enfant(e, QStringLiteral("protocole"), QString::number(r->protocole()));
        }
    }
    if (!p->composants().isEmpty()) {
        QDomElement composants = m_document.createElement(QStringLiteral("composants"));
        produit.appendChild(composants);
        for (const Composant* c : p->composants()) {
            QDomElement e = m_document.createElement(QStringLiteral("composant"));
            composants.appendChild(e);
            enfant(e, QStringLiteral("nom"), c->nom());
            enfant(e, QStringLiteral("version"), c->versionAffichee());
            enfant(e, QStringLiteral("cheminAcces"), c->cheminAcces());
            enfant(e, QStringLiteral("taille"), c->taille());
            enfant(e, QStringLiteral("commentaire"), c->commentaire());
            enfant(e, QStringLiteral("etat"), QString::number(c->etat()));
        }
    }
    if (!p->fichiersLogs().isEmpty())
        produit.appendChild(creeListeFichiers(p->fichiersLogs(), QStringLiteral("fichiersLogs")));
    if (!p->fichiersInis().isEmpty())
        produit.appendChild(creeListeFichiers(p->fichiersInis(), QStringLiteral("fichiersInis")));

    QDomElement processus = m_document.createElement(QStringLiteral("processus"));
    produit.appendChild(processus);
    // Only zero or non-zero matters: a count of 3 gives " (actif)" after the name, and the number
    // itself is not reported.
    for (const Processus* pr : p->processus())
        enfant(processus, QStringLiteral("process"),
               pr->nom() + (pr->nombre() != 0 ? QStringLiteral(" (actif)") : QStringLiteral(" (inactif)")));

    QDomElement installations = m_document.createElement(QStringLiteral("installations"));
    produit.appendChild(installations);
    for (const Installation* i : p->installations()) {
        QDomElement e = m_document.createElement(QStringLiteral("install"));
        installations.appendChild(e);
        enfant(e, QStringLiteral("nom"), i->nom());
        enfant(e, QStringLiteral("version"), i->version());
        enfant(e, QStringLiteral("dir"), i->dir());
        enfant(e, QStringLiteral("productCode"), i->productCode());
        enfant(e, QStringLiteral("packageCode"), i->packageCode());
    }
}

// The list is returned unattached; the caller must append it, otherwise it does not appear in the
// report.
QDomElement RapportTechnique::creeListeFichiers(const QList<Fichier*>& fichiers, const QString& nomElement)
{
    QDomElement liste = m_document.createElement(nomElement);
    for (const Fichier* f : fichiers) {
        QDomElement fichier = m_document.createElement(QStringLiteral("fichier"));
        liste.appendChild(fichier);
        // The nom element carries the access path and chemin the directory.
        enfant(fichier, QStringLiteral("nom"), f->cheminAcces());
        enfant(fichier, QStringLiteral("chemin"), f->cheminRepertoire());
        enfant(fichier, QStringLiteral("commentaire"), f->commentaire());
        QDomElement donnee = m_document.createElement(QStringLiteral("donnee"));
        fichier.appendChild(donnee);
        // One element per line keeps the line breaks that texteSur() would flatten; a blank line
        // gives an empty element, so the line count is preserved.
        for (const QString& ligne : f->lignesRef())
            enfant(donnee, QStringLiteral("donnees"), ligne);
    }
    return liste;
}

void RapportTechnique::ajouteNavigateur(const Navigateur* n)
{
    QDomElement e = m_document.createElement(QStringLiteral("navigateur"));
    m_navigateurs.appendChild(e);
    enfant(e, QStringLiteral("nom"), n->nom());
    enfant(e, QStringLiteral("version"), n->version());
    // The value is a phrase for display, not a boolean; for the other browsers the element is
    // there but empty.
    enfant(e, QStringLiteral("defaut"), n->parDefaut() ? QStringLiteral("par défaut.") : QString());
}

void RapportTechnique::ajoutePortCom(const PortCOM* port)
{
    QDomElement e = m_document.createElement(QStringLiteral("portcom"));
    m_portcoms.appendChild(e);
    enfant(e, QStringLiteral("nom"), port->nom());
    enfant(e, QStringLiteral("description"), port->description());
}

void RapportTechnique::ajouteLecteur(const Lecteur* lecteur)
{
    QDomElement e = m_document.createElement(QStringLiteral("lecteur"));
    m_lecteurs.appendChild(e);
    enfant(e, QStringLiteral("nom"), lecteur->nom());
    enfant(e, QStringLiteral("description"), lecteur->description());
}

void RapportTechnique::ajouteCarte(const QString& carte)
{
    QDomElement e = m_document.createElement(QStringLiteral("carte"));
    m_cartes.appendChild(e);
    enfant(e, QStringLiteral("nom"), carte);
}

// A null pointer is accepted and yields the same seven elements, all empty, so the structure does
// not depend on whether the information was obtained.
void RapportTechnique::ajouteInfoSysteme(const InfoSysteme* info)
{
    const bool present = info != nullptr;
    enfant(m_infoSysteme, QStringLiteral("processeur"), present ? info->processeur() : QString());
    enfant(m_infoSysteme, QStringLiteral("nom"), present ? info->nom() : QString());
    enfant(m_infoSysteme, QStringLiteral("version"), present ? info->version() : QString());
    enfant(m_infoSysteme, QStringLiteral("csd"), present ? info->csd() : QString());
    enfant(m_infoSysteme, QStringLiteral("type"), present ? info->type() : QString());
    enfant(m_infoSysteme, QStringLiteral("guid"), present ? info->guid() : QString());
    enfant(m_infoSysteme, QStringLiteral("WindowsInstalleur"),
           present ? info->windowsInstalleur() : QString());
}

void RapportTechnique::ajouteSyntheses(const QStringList& syntheses)
{
    // An empty list still produces one entry, the sentence saying that no anomaly was found. Since
    // entries are appended, calling this first with an empty list and then with findings would
    // leave both in the report.
    if (syntheses.size() < 1)
        enfant(m_syntheses, QStringLiteral("synthese"), QString::fromUtf8(veskor::TEXTE_AUCUNE_ANOMALIE));
    for (const QString& s : syntheses)
        enfant(m_syntheses, QStringLiteral("synthese"), s);
}
