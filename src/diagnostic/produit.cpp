/*
 * Builds a product's verdict from the states of its components and owns the objects in its six
 * lists. evalueEtat() counts the components and hands over to marqueAbsent() or marqueIncorrect(),
 * which set the state and both texts together. The lists hold raw pointers that vide() destroys,
 * and the destructor goes through it too. The free function at the end wraps an address in a rich
 * text link.
 */
#include "produit.h"

#include "chemins.h"
#include "composant.h"
#include "fichier.h"
#include "installation.h"
#include "processus.h"
#include "ressource.h"

// The installation and configuration directories start as copies of the system directory. They are
// protected members, so a derived class can point them elsewhere afterwards.
Produit::Produit(const QString& nom, const QString& description) : m_nom(nom), m_description(description)
{
    cheminSysteme(m_repertoireSysteme, RepertoireWindows, false);
    m_repertoireInstallation = m_repertoireSysteme;
    m_repertoireConfiguration = m_repertoireSysteme;
}

Produit::~Produit()
{
    vide();
}

// Every pointer in the lists must come from new and appear only once across all lists, since each
// entry is deleted. Each list is cleared right after its deletion: otherwise a second call, or the
// destructor, would delete the same objects again. Pointers taken earlier from the accessors are
// dangling after this call.
void Produit::vide()
{
    qDeleteAll(m_ressources);
    m_ressources.clear();
    qDeleteAll(m_processus);
    m_processus.clear();
    qDeleteAll(m_installations);
    m_installations.clear();
    qDeleteAll(m_fichiersLogs);
    m_fichiersLogs.clear();
    qDeleteAll(m_fichiersInis);
    m_fichiersInis.clear();
    qDeleteAll(m_composants);
    m_composants.clear();
}

QString Produit::commentaireAbsent()
{
    return QStringLiteral("Le logiciel est absent.");
}

QString Produit::commentaireIncorrect()
{
    return QStringLiteral(
        "Problème d'installation. \"Ouvrir le mode avancé\" et réparer avec l'installeur du logiciel.");
}

QString Produit::syntheseAbsent() const
{
    return QStringLiteral("Le logiciel ") + m_nom + QStringLiteral(" n'est pas installé.");
}

QString Produit::syntheseIncorrect() const
{
    return QStringLiteral("Le logiciel ") + m_nom + QStringLiteral(" n'est pas correctement installé.");
}

// State, comment and summary change together here, so that an absent product doesn't keep the text
// of another verdict.
void Produit::marqueAbsent()
{
    m_etat = ABSENT;
    m_commentaire = commentaireAbsent();
    m_messageSynthese = syntheseAbsent();
}

void Produit::marqueIncorrect()
{
    m_etat = ANOMALIE;
    m_commentaire = commentaireIncorrect();
    m_messageSynthese = syntheseIncorrect();
}

// Starts from CORRECT and lets the counts lower it. With three components of which one is in
// default, enDefaut is 1 and the result is ANOMALIE; with three absent, absents equals the size
// and the result is ABSENT.
int Produit::evalueEtat()
{
    m_etat = CORRECT;
    int absents = 0, enDefaut = 0;
    for (const Composant* c : qAsConst(m_composants)) {
        if (Composant::estAbsent(c->etat()))
            ++absents;
        if (c->etat() != Composant::CORRECT)
            ++enDefaut;
    }
    // Absence is tested first, because absent components can also count in enDefaut and would
    // otherwise give ANOMALIE. A product without components gives 0 == 0 and is therefore absent.
    if (absents == m_composants.size())
        marqueAbsent();
    else if (enDefaut != 0)
        marqueIncorrect();
    return m_etat;
}

QString fragmentLien(const QString& adresse)
{
    // Escaped once and used for both the target and the visible text: "x?a=1&b=2" becomes
    // "x?a=1&amp;b=2". A quote in the address would otherwise end the href attribute early.
    const QString a = adresse.toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                          "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                          "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
                          "p, li { white-space: pre-wrap; }\n"
                          "</style></head><body style=\" font-family:'MS Shell Dlg 2'; font-size:8.25pt; "
                          "font-weight:400; font-style:normal;\">\n"
                          "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
                          "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:8pt;\"></span>"
                          "<a href=\"") +
           a + QStringLiteral("\"><span style=\" text-decoration: underline; color:#0000ff;\">") + a +
           QStringLiteral("</span></a></p></body></html>");
}
