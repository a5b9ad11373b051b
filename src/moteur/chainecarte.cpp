/*
 * Turns the results of a finished diagnostic into findings, places each on one link of an ordered
 * chain, and names the lowest broken link with its cause and one action. etablit drives it: classe
 * runs one classifier per subject, all appending to the same list, then premierMaillon works on
 * that list alone. The classifiers choose only a cause; the link, wording, action and dependency
 * mask come from TABLE, which is indexed by the numeric value of the cause. Findings without text
 * get one before the leftover synthesis phrases are compared with them, and those phrases end up
 * outside the chain.
 */
#include "chainecarte.h"

#include "composant.h"
#include "diagnosticbuilder.h"
#include "lecteur.h"
#include "produit.h"
#include "produitkorvel.h"
#include "rapporttechnique.h"

#include <QDebug>

#include <iterator>

namespace chaine {

namespace {

// The mask layout must stay that of bitRompu in premierMaillon, which tests decouleDe against it.
// Service has the value 1, so its mask is 2.
constexpr unsigned bit(Maillon m)
{
    return 1u << static_cast<unsigned>(m);
}

// Indexed by the value of Maillon, so the order must follow the enum. HorsChaine has no entry
// here. The array size is fixed: a label left out would still compile and leave a null pointer at
// the end.
const char* const LIBELLES[NOMBRE_MAILLONS] = {
    "Lecteur", "Service Carte à puce et Zerna", "Carte", "MRQ", "Tessaro KPC", "Korvel", "Navigateur",
    "Réseau"};

const char SERVICE[] = "Démarrez le service Carte à puce de Windows, ou redémarrez le poste.";
const char REPARER_ZERNA[] = "Réparez Zerna : Ouvrir le mode avancé, puis Réparer.";
// The %1 is replaced in texte() by the name held in the finding, for example "MRQ 1.40.9", because
// several MRQ installations share these lines.
const char REPARER_MRQ[] = "Réparez %1 : Ouvrir le mode avancé, puis Réparer.";
const char REPARER_TESSARO[] = "Réparez Tessaro KPC : Ouvrir le mode avancé, puis Réparer.";
// The mask is 1 | 2 = 3: a card that is not seen or not powered is explained by a break in either
// of the two links below it.
constexpr unsigned LECTEUR_OU_SERVICE = bit(Maillon::Lecteur) | bit(Maillon::Service);

// La table de la chaîne : une ligne par cause, dans l'ordre de Cause.
const Ligne TABLE[] = {
    {Cause::AucunLecteur, Maillon::Lecteur, "aucun lecteur branché",
     "Branchez le lecteur sur un port USB, puis relancez le diagnostic.", 0},
    {Cause::LecteurSerieAbsent, Maillon::Lecteur, "le lecteur série ne répond pas",
     "Branchez le lecteur série sur son port COM et mettez-le sous tension, puis relancez le diagnostic.", 0},
    {Cause::LecteurInaccessible, Maillon::Lecteur, "le lecteur ne répond pas",
     "Débranchez le lecteur, rebranchez-le, puis relancez le diagnostic.", 0},
    {Cause::NomPortCOM, Maillon::Lecteur, "un port COM porte un nom inattendu",
     "Vérifiez le nom des ports COM dans le Gestionnaire de périphériques, puis relancez le diagnostic.", 0},
    {Cause::PortsCOM, Maillon::Lecteur, "les ports COM ne se listent pas",
     "Redémarrez le poste, puis relancez le diagnostic.", 0},
    {Cause::BibliothequePCSC, Maillon::Service, "la bibliothèque winscard.dll de Windows est incomplète",
     "Contactez le support technique : la bibliothèque winscard.dll de Windows est à réparer.", 0},
    {Cause::ServicePCSC, Maillon::Service, "le service Carte à puce de Windows ne répond pas", SERVICE, 0},
    {Cause::LecteursInvisibles, Maillon::Service, "les lecteurs ne peuvent pas être listés", SERVICE,
     bit(Maillon::Service)},
    {Cause::ZernaAbsent, Maillon::Service, "Zerna n'est pas installé",
     "Installez Zerna, puis relancez le diagnostic.", 0},
    {Cause::ZernaDefaillant, Maillon::Service, "une bibliothèque de Zerna a planté", REPARER_ZERNA, 0},
    {Cause::ZernaArrete, Maillon::Service, "le serveur Zerna n'est pas lancé",
     "Démarrez le serveur Zerna, ou redémarrez le poste.", 0},
    {Cause::ZernaMalInstalle, Maillon::Service, "Zerna est mal installé", REPARER_ZERNA, 0},
    {Cause::AucuneCarte, Maillon::Carte, "aucune carte dans les lecteurs",
     "Insérez la carte dans le lecteur.", LECTEUR_OU_SERVICE},
    {Cause::CarteHorsTension, Maillon::Carte, "la carte n'est pas sous tension",
     "Retirez la carte du lecteur, puis insérez-la de nouveau.", LECTEUR_OU_SERVICE},
    {Cause::MRQDefaillant, Maillon::MRQ, "une bibliothèque de %1 a planté", REPARER_MRQ, 0},
    {Cause::MRQInitialisation, Maillon::MRQ, "une bibliothèque de %1 refuse de s'initialiser", REPARER_MRQ,
     bit(Maillon::Service)},
    {Cause::MRQMalInstalle, Maillon::MRQ, "%1 est mal installé", REPARER_MRQ, 0},
    {Cause::TessaroAbsent, Maillon::Tessaro, "Tessaro KPC n'est pas installé",
     "Installez Tessaro KPC, puis relancez le diagnostic.", 0},
    {Cause::TessaroSansModule, Maillon::Tessaro, "le module PKCS#11 de Tessaro KPC manque", REPARER_TESSARO,
     0},
    {Cause::TessaroDefaillant, Maillon::Tessaro, "une bibliothèque de Tessaro KPC a planté", REPARER_TESSARO,
     0},
    {Cause::TessaroModuleEnErreur, Maillon::Tessaro, "le module PKCS#11 de Tessaro KPC répond en erreur",
     REPARER_TESSARO, bit(Maillon::Service)},
    {Cause::TessaroMalInstalle, Maillon::Tessaro, "Tessaro KPC est mal installé", REPARER_TESSARO, 0},
    {Cause::KorvelAbsent, Maillon::Korvel, "Korvel n'est pas installé",
     "Installez Korvel, puis relancez le diagnostic.", 0},
    {Cause::KorvelMuet, Maillon::Korvel, "le serveur Korvel ne répond pas",
     "Démarrez le serveur Korvel, ou redémarrez le poste.", 0},
    {Cause::KorvelSansVersion, Maillon::Korvel, "le serveur Korvel répond sans sa version",
     "Réparez Korvel : Ouvrir le mode avancé, puis Réparer.", 0},
    {Cause::KorvelInactif, Maillon::Korvel, "le serveur Korvel répond mais son processus n'est pas vu",
     "Redémarrez le poste, puis relancez le diagnostic.", 0},
    {Cause::NavigateurIllisible, Maillon::Navigateur, "un navigateur ne se lit pas",
     "Réinstallez le navigateur nommé dans la synthèse, puis relancez le diagnostic.", 0},
    {Cause::InternetInaccessible, Maillon::Reseau, "internet ne répond pas",
     "Vérifiez le câble réseau ou le Wi-Fi, et le proxy du poste, puis relancez le diagnostic.", 0},
    {Cause::HorsChaine, Maillon::HorsChaine, "", "", 0},
};
// This checks the number of lines, not their order, and counts on HorsChaine staying the last
// cause: its value is 28, so 29 lines are needed. Two swapped lines would still compile, and each
// cause would then get the link and action of the other.
static_assert(std::size(TABLE) == static_cast<std::size_t>(Cause::HorsChaine) + 1, "une ligne par cause");

QString texte(const char* t, const QString& logiciel)
{
    // arg() is called only when the marker is there, since Qt prints a warning when a string has
    // no place for its argument.
    const QString s = QString::fromUtf8(t);
    return s.contains(QLatin1String("%1")) ? s.arg(logiciel) : s;
}

// The name must match exactly, case included. A null result means that no product bears it, and
// classe then skips that classifier instead of reporting a fault.
const Produit* produitNomme(const QList<Produit*>& produits, const QString& nom)
{
    for (const Produit* p : produits) {
        if (p->nom() == nom)
            return p;
    }
    return nullptr;
}

// Only this exact state counts, so a component that is wrong in another way does not match. A
// product without components gives false.
bool unComposant(const Produit& p, int etat)
{
    for (const Composant* c : p.composants()) {
        if (c->etat() == etat)
            return true;
    }
    return false;
}

// Un lecteur suffit au maillon : un lecteur série qui a répondu, ou un lecteur PC/SC dont l'état se lit
// (carte présente ou lecteur vide).
struct Lecteurs {
    // One usable reader of either kind sets this, and it silences the whole reader classification.
    // The two other flags only help to choose the cause when nothing is usable.
    bool utilisable = false;
    bool pcscListe = false;
    bool serieAbsent = false;
};

Lecteurs etatLecteurs(const QList<Lecteur*>& lecteurs)
{
    Lecteurs r;
    for (const Lecteur* l : lecteurs) {
        if (l->nom().startsWith(QString::fromUtf8(Lecteur::PREFIXE_PCSC))) {
            r.pcscListe = true;
            // An empty reader counts as usable, so a missing card is reported on the card link and
            // not blamed on the reader.
            if (l->etatCarte() == 0 || l->etatCarte() == 16)
                r.utilisable = true;
        } else if (l->nom().startsWith(QLatin1String(Lecteur::PREFIXE_SERIE))) {
            // The absent serial reader is recognised by its description text, so this literal must
            // stay identical to the wording the reader carries.
            if (l->etat() == 0)
                r.utilisable = true;
            else if (l->description() == QLatin1String("Lecteur absent"))
                r.serieAbsent = true;
        }
    }
    return r;
}

// Les phrases des sondes des ports et des lecteurs. Sans lecteur utilisable, elles disent où la chaîne
// casse : le lecteur quand le service Carte à puce a pu répondre, le service sinon (il cache alors les
// lecteurs USB) ; un lecteur série déclaré qui ne répond pas reste un constat du lecteur.
void classeLecteurs(DiagnosticBuilder& moteur, QList<Constat>& r)
{
    // With a usable reader this returns before any phrase is looked at. Phrases about ports or
    // readers that remain in the synthesis are then picked up at the end of classe as HorsChaine.
    const DiagnosticBuilder::ResultatsSondes& s = moteur.resultatsSondes();
    const Lecteurs l = etatLecteurs(moteur.lecteurs());
    if (l.utilisable)
        return;
    const int p = s.lecteursPCSC.code;
    // These codes mean that the break is charged to the Service link. Code 2 is set apart further
    // down, where it selects the library cause instead of the service cause.
    const bool serviceMuet = p == 2 || p == 19 || p == 20 || p == 21;
    Cause lecteur = Cause::AucunLecteur;
    // The order sets the priority: a declared serial reader that is absent wins over a listed
    // PC/SC reader, and code 28 counts only when neither was seen. For example, code 28 with a
    // PC/SC reader in the list gives LecteurInaccessible, not NomPortCOM.
    if (l.serieAbsent)
        lecteur = Cause::LecteurSerieAbsent;
    else if (l.pcscListe)
        lecteur = Cause::LecteurInaccessible;
    else if (s.lecteursSerie.code == 28)
        lecteur = Cause::NomPortCOM;
    if (s.ports.code != 0)
        r << Constat{Cause::PortsCOM, s.ports.synthese, QString()};
    // The size is taken after the port finding, so that finding does not count as an explanation
    // about readers. If PortsCOM is the only entry, the size is still 1 at the last test and the
    // general reader finding is added too.
    const int avant = r.size();
    // With p at 19 and no absent serial reader, this phrase becomes LecteursInvisibles and the
    // next step adds ServicePCSC. Both sit on the Service link, where premierMaillon keeps the
    // service as the cause and shows the invisible readers as its consequence.
    if (!s.lecteursSerie.synthese.isEmpty())
        r << Constat{serviceMuet && !l.serieAbsent ? Cause::LecteursInvisibles : lecteur,
                     s.lecteursSerie.synthese, QString()};
    if (serviceMuet)
        r << Constat{p == 2 ? Cause::BibliothequePCSC : Cause::ServicePCSC,
                     s.lecteursPCSC.synthese.isEmpty() ? texte(ligne(Cause::ServicePCSC).libelle, QString())
                                                       : s.lecteursPCSC.synthese,
                     QString()};
    else if (!s.lecteursPCSC.synthese.isEmpty())
        r << Constat{lecteur, s.lecteursPCSC.synthese, QString()};
    // Aucun lecteur, sans qu'aucune sonde l'ait dit (des lecteurs PC/SC dont l'état ne se lit pas).
    if (r.size() == avant)
        r << Constat{lecteur, QStringLiteral("Aucun lecteur de cartes n'est utilisable."), QString()};
}

void classeZerna(const Produit& zerna, QList<Constat>& r)
{
    if (zerna.etat() == Produit::CORRECT)
        return;
    // The cases go from the broadest to the narrowest: absence first, then a crashed library, then
    // a server that is merely stopped. Whatever fits none of them stays a bad installation.
    Cause cause = Cause::ZernaMalInstalle;
    if (zerna.etat() == Produit::ABSENT) {
        cause = Cause::ZernaAbsent;
    } else if (unComposant(zerna, Composant::DEFAILLANCE)) {
        cause = Cause::ZernaDefaillant;
    } else {
        // Le serveur arrêté, et rien d'autre : une bibliothèque de protocole peut manquer tant que
        // l'autre est là.
        bool serveurArrete = false;
        // Counts what is wrong apart from the stopped server and absent protocol libraries. A
        // protocol library that is present but faulty lands here and rules out ZernaArrete.
        int autres = 0;
        int protocolesAbsents = 0;
        for (const Composant* c : zerna.composants()) {
            if (c->nom() == QLatin1String("serveur") && c->etat() == Composant::PROCESSUS_ARRETE)
                serveurArrete = true;
            else if (c->nom().startsWith(QLatin1String("protocole")) && Composant::estAbsent(c->etat()))
                ++protocolesAbsents;
            else if (c->etat() != Composant::CORRECT)
                ++autres;
        }
        // A stopped server with one protocol absent gives autres = 0 and protocolesAbsents = 1,
        // hence ZernaArrete. With two absent, the cause stays ZernaMalInstalle, as starting the
        // server would not be enough.
        if (serveurArrete && autres == 0 && protocolesAbsents < 2)
            cause = Cause::ZernaArrete;
    }
    r << Constat{cause, zerna.messageSynthese(), zerna.nom()};
}

// Une carte sous tension suffit : une carte d'un lecteur PC/SC, ou d'un lecteur série sous tension.
void classeCartes(DiagnosticBuilder& moteur, QList<Constat>& r)
{
    const QList<QString*>& cartes = moteur.cartes();
    // The power state is read from the text of the card. The entries that diagnostiqueCartes adds
    // for PC/SC readers do not carry this marker, so one of them is enough to leave without a
    // finding.
    for (const QString* c : cartes) {
        if (c && !c->contains(QLatin1String(" (hors tension")))
            return;
    }
    if (cartes.isEmpty())
        r << Constat{Cause::AucuneCarte, QStringLiteral("Aucune carte n'est présente dans les lecteurs."),
                     QString()};
    else
        r << Constat{Cause::CarteHorsTension, QStringLiteral("La carte du lecteur n'est pas sous tension."),
                     QString()};
}

// Une installation de MRQ absente n'est pas un constat (la fenêtre la montre sans défaut) ; une
// installation présente en anomalie en est un.
void classeMRQ(const QList<Produit*>& installations, QList<Constat>& r)
{
    for (const Produit* p : installations) {
        if (p->etat() != Produit::ANOMALIE)
            continue;
        // Each faulty installation gives its own finding, so the same cause may occur several
        // times with different names. A crash takes priority over an entry point in error.
        Cause cause = Cause::MRQMalInstalle;
        if (unComposant(*p, Composant::DEFAILLANCE))
            cause = Cause::MRQDefaillant;
        else if (unComposant(*p, Composant::POINT_ENTREE_EN_ERREUR))
            cause = Cause::MRQInitialisation;
        r << Constat{cause, p->messageSynthese(), p->nom()};
    }
}

void classeTessaro(const Produit& tessaro, QList<Constat>& r)
{
    if (tessaro.etat() == Produit::CORRECT)
        return;
    Cause cause = Cause::TessaroMalInstalle;
    // A missing PKCS#11 library whose name contains KPC3 does not set this flag; alone, it leaves
    // the cause at TessaroMalInstalle.
    bool sansModule = false;
    for (const Composant* c : tessaro.composants()) {
        if (c->nom().startsWith(QStringLiteral("Bibliothèque PKCS#11")) &&
            !c->nom().contains(QLatin1String("KPC3")) && Composant::estAbsent(c->etat()))
            sansModule = true;
    }
    // The missing module is tested before the crash and the entry point error, so it hides them
    // when they occur together.
    if (tessaro.etat() == Produit::ABSENT)
        cause = Cause::TessaroAbsent;
    else if (sansModule)
        cause = Cause::TessaroSansModule;
    else if (unComposant(tessaro, Composant::DEFAILLANCE))
        cause = Cause::TessaroDefaillant;
    else if (unComposant(tessaro, Composant::POINT_ENTREE_EN_ERREUR))
        cause = Cause::TessaroModuleEnErreur;
    r << Constat{cause, tessaro.messageSynthese(), tessaro.nom()};
}

void classeKorvel(const Produit& korvel, QList<Constat>& r)
{
    if (korvel.etat() == Produit::CORRECT)
        return;
    // This default also holds when the product is not a ProduitKorvel, since nothing more precise
    // can then be read from it.
    Cause cause = Cause::KorvelMuet;
    if (const auto* k = dynamic_cast<const ProduitKorvel*>(&korvel)) {
        if (k->codeVersion() == Composant::SERVEUR_SANS_VERSION) {
            cause = Cause::KorvelSansVersion;
        } else if (k->codeVersion() == 0) {
            // The version was obtained although the product is not correct, which is read as a
            // server that answers without its process being seen.
            cause = Cause::KorvelInactif;
        } else {
            // Muet : son exécutable n'a été trouvé nulle part.
            const bool executable =
                !k->composants().isEmpty() && !k->composants().first()->fichier().isEmpty();
            if (!executable)
                cause = Cause::KorvelAbsent;
        }
    }
    r << Constat{cause, korvel.messageSynthese(), korvel.nom()};
}

} // namespace

const QList<Ligne>& table()
{
    // Built from TABLE at the first call and kept until the program ends, so the references that
    // ligne() returns can be held by callers.
    static const QList<Ligne> t(std::begin(TABLE), std::end(TABLE));
    return t;
}

const Ligne& ligne(Cause cause)
{
    return table().at(static_cast<int>(cause));
}

QString libelle(Maillon maillon)
{
    const int i = static_cast<int>(maillon);
    // HorsChaine has the value 8, equal to NOMBRE_MAILLONS, and so gives an empty label instead of
    // reading past the array.
    return i < NOMBRE_MAILLONS ? QString::fromUtf8(LIBELLES[i]) : QString();
}

// Reads the objects that DiagnosticBuilder::run() frees and rebuilds, so it must be called once
// that thread has finished.
QList<Constat> classe(DiagnosticBuilder& moteur, const Reseau& reseau)
{
    QList<Constat> r;
    classeLecteurs(moteur, r);
    if (const Produit* zerna = produitNomme(moteur.produits(), QStringLiteral("Zerna")))
        classeZerna(*zerna, r);
    classeCartes(moteur, r);
    classeMRQ(moteur.produitsMRQ(), r);
    if (const Produit* tessaro = produitNomme(moteur.produits(), QLatin1String(Produit::NOM_TESSARO)))
        classeTessaro(*tessaro, r);
    if (const Produit* korvel = produitNomme(moteur.produits(), QStringLiteral("Korvel")))
        classeKorvel(*korvel, r);
    const DiagnosticBuilder::ResultatSonde& navigateurs = moteur.resultatsSondes().navigateurs;
    if (navigateurs.code != 0)
        r << Constat{Cause::NavigateurIllisible, navigateurs.synthese, QString()};
    // Only code 2 breaks the network link; the other codes, including -1 for unknown, leave no
    // finding.
    if (reseau.code == 2)
        r << Constat{Cause::InternetInaccessible,
                     reseau.message.isEmpty() ? QStringLiteral("Le test du réseau n'a pas abouti.")
                                              : reseau.message,
                     QString()};
    // Un constat sans phrase (un logiciel dont le verdict n'en a pas donné) dit sa cause.
    for (Constat& c : r) {
        if (c.texte.isEmpty()) {
            // For a crashed Zerna library without a phrase, this gives "une bibliothèque de Zerna
            // a planté." and the next line raises the first letter. The added full stop also
            // guarantees that there is a character at index 0.
            c.texte = texte(ligne(c.cause).libelle, c.logiciel) + QLatin1Char('.');
            c.texte[0] = c.texte.at(0).toUpper();
        }
    }
    // Toute autre phrase de la synthèse reste hors de la chaîne.
    for (const QString& s : moteur.syntheses()) {
        // Phrases are matched by their exact text, so a classifier must copy the synthesis phrase
        // unchanged or it would appear twice. As r grows during the loop, a phrase repeated in the
        // synthesis is added only once.
        bool rangee = false;
        for (const Constat& c : qAsConst(r))
            rangee = rangee || c.texte == s;
        if (!rangee)
            r << Constat{Cause::HorsChaine, s, QString()};
    }
    return r;
}

PremierMaillon premierMaillon(const QList<Constat>& constats)
{
    // The start value means an intact chain. Findings outside the chain have the same value 8 and
    // so never lower the minimum.
    int rompu = NOMBRE_MAILLONS;
    for (const Constat& c : constats)
        rompu = qMin(rompu, static_cast<int>(ligne(c.cause).maillon));
    PremierMaillon p;
    // With rompu = 2, the reader and the service are shown correct, the card broken and the five
    // links above it waiting, even if some of those have findings of their own.
    for (int i = 0; i < NOMBRE_MAILLONS; ++i)
        p.chaine << PremierMaillon::Maillon{libelle(Maillon(i)), i < rompu ? PremierMaillon::Etat::Correct
                                                                 : i == rompu
                                                                     ? PremierMaillon::Etat::Rompu
                                                                     : PremierMaillon::Etat::EnAttente};
    if (rompu == NOMBRE_MAILLONS)
        return p;

    // La cause : la première de la table, dans ce maillon, que ce maillon n'explique pas lui-même.
    const unsigned bitRompu = 1u << rompu;
    // Adding 28 puts every finding explained by this same link behind those that are not. On the
    // Service link, LecteursInvisibles ranks 7 + 28 = 35 and ZernaArrete ranks 10, so the stopped
    // server is named although it comes later in the table.
    auto rang = [bitRompu](const Constat& c) {
        const bool symptome = (ligne(c.cause).decouleDe & bitRompu) != 0;
        return (symptome ? static_cast<int>(Cause::HorsChaine) : 0) + static_cast<int>(c.cause);
    };
    // It cannot stay null after the loop, because rompu was taken from one of these findings. On
    // equal ranks the first in the list is kept, as with two MRQ installations that have the same
    // cause.
    const Constat* cause = nullptr;
    for (const Constat& c : constats) {
        if (static_cast<int>(ligne(c.cause).maillon) == rompu && (!cause || rang(c) < rang(*cause)))
            cause = &c;
    }
    p.maillon = libelle(Maillon(rompu));
    p.cause = texte(ligne(cause->cause).libelle, cause->logiciel);
    p.action = texte(ligne(cause->cause).action, cause->logiciel);
    for (const Constat& c : constats) {
        // A later finding is a consequence only if its mask holds the broken link. With the reader
        // broken, AucuneCarte matches (3 & 1), while KorvelMuet, whose mask is 0, is not listed.
        // The comparison is by address, so only the chosen finding itself is left out.
        const Ligne& l = ligne(c.cause);
        if (&c != cause && l.maillon != Maillon::HorsChaine && static_cast<int>(l.maillon) >= rompu &&
            (l.decouleDe & bitRompu) != 0)
            p.consequences << PremierMaillon::Consequence{libelle(l.maillon), c.texte};
    }
    return p;
}

PremierMaillon etablit(DiagnosticBuilder& moteur, const Reseau& reseau)
{
    const PremierMaillon p = premierMaillon(classe(moteur, reseau));
    moteur.rapport()->setPremierMaillon(p);
    qDebug().noquote() << (p.rompu()
                               ? p.ligne()
                               : QStringLiteral("Par où commencer : la chaîne de la carte est entière"));
    return p;
}

} // namespace chaine
