/*
 * Loads one PKCS#11 library, gets its function list, then runs C_Initialize, C_GetInfo and
 * C_Finalize in that order and keeps the names and versions reported. executeDiagnostic submits
 * the work under the key "tessaro.pkcs11"; verificationsSonde registers the same key and does the
 * job on a component rebuilt from a stream. ecritEtat and litEtat carry the state, so they must
 * list the same fields in the same order.
 */
#include "composantcrypto.h"

#include "plateforme.h"
#include "verificationsonde.h"

#include <QDebug>

#include <cstring>
#include <memory>
#include <new>

#include "cryptoki.h"
#include "trace.h"

namespace {

// Code rendu pour un point d'entrée que la liste de fonctions du module ne donne pas : il n'est
// jamais appelé, l'appel est compté en échec.
constexpr CK_RV FONCTION_ABSENTE = CKR_FUNCTION_NOT_SUPPORTED;

// The code is written in hexadecimal without padding: a missing C_GetInfo gives "C_GetInfo() ne
// fonctionne pas. Erreur=0x54".
QString echecCryptoki(const char* fonction, CK_RV rv)
{
    return QLatin1String(fonction) + QStringLiteral("() ne fonctionne pas. Erreur=0x") +
           QString::number(static_cast<qulonglong>(rv), 16);
}

// PKCS#11 text fields are padded with blanks and have no closing zero, so the length comes from
// the array type; the padding stays in the string.
QString texte32(const unsigned char (&octets)[32])
{
    return QString::fromLatin1(reinterpret_cast<const char*>(octets), static_cast<int>(sizeof octets));
}

} // namespace

ComposantCrypto::ComposantCrypto(const QString& nom, const QString& fichier, const QDir& repertoire)
    : Composant(nom, fichier, repertoire)
{
}

ComposantCrypto::~ComposantCrypto() = default;

int ComposantCrypto::executeDiagnostic()
{
    return verification::executeDansLaSonde(*this, QStringLiteral("tessaro.pkcs11"),
                                            [this] { return executeDiagnosticIci(); });
}

void ComposantCrypto::ecritEtat(QDataStream& flux) const
{
    Composant::ecritEtat(flux);
    flux << m_fabricant << m_descriptionBibliotheque << m_versionBibliothequeMajeure
         << m_versionBibliothequeMineure << m_versionCryptokiMajeure << m_versionCryptokiMineure;
}

void ComposantCrypto::litEtat(QDataStream& flux)
{
    Composant::litEtat(flux);
    flux >> m_fabricant >> m_descriptionBibliotheque >> m_versionBibliothequeMajeure >>
        m_versionBibliothequeMineure >> m_versionCryptokiMajeure >> m_versionCryptokiMineure;
}

QList<sonde::Verification> ComposantCrypto::verificationsSonde()
{
    return {{QStringLiteral("tessaro.pkcs11"), [](sonde::Objets&, QDataStream& entree, QDataStream& sortie) {
                 // The component starts empty and takes its state from the input.
                 // executeDiagnosticIci does the check, because executeDiagnostic would submit it
                 // to the probe again.
                 ComposantCrypto c{QString(), QString(), QDir()};
                 c.litEtat(entree);
                 c.executeDiagnosticIci();
                 c.ecritEtat(sortie);
             }}};
}

int ComposantCrypto::executeDiagnosticIci()
{
    qDebug() << ">>ComposantCrypto<<";
    if (verifieFichier(false) != 0)
        return etat();

    plateforme::Bibliotheque bibliotheque;
    qDebug().noquote() << ">>NomCrypto<<" << trace::entreGuillemets(fichier());
    CK_C_GetFunctionList getFunctionList = nullptr;
    if (bibliotheque.charge(fichier().toUtf8().toStdString())) {
        getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(bibliotheque.symbole("C_GetFunctionList"));
    } else {
        qDebug().noquote() << "Chargement impossible :" << QString::fromStdString(bibliotheque.erreur());
    }
    // Covers both a failed load and a missing symbol, since the pointer stays null in either case;
    // only the trace tells them apart.
    if (!getFunctionList) {
        setEtat(POINT_ENTREE_ABSENT);
        setCommentaire(QStringLiteral("C_GetFunctionList") + QStringLiteral("() n'est pas accessible."));
        qDebug().noquote() << commentaire();
        return etat();
    }

    CK_FUNCTION_LIST_PTR fonctions = nullptr;
    // A null list is a failure even with CKR_OK, because the pointers in it are read next.
    if (getFunctionList(&fonctions) != CKR_OK || !fonctions) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(QStringLiteral("C_GetFunctionList") + QStringLiteral("() ne fonctionne pas."));
        qDebug().noquote() << commentaire();
        return etat();
    }

    // Any code but CKR_OK ends the check, CKR_CRYPTOKI_ALREADY_INITIALIZED included. C_Finalize is
    // not called then, since this call did not initialise the module.
    CK_RV rv = fonctions->C_Initialize ? fonctions->C_Initialize(nullptr) : FONCTION_ABSENTE;
    if (rv != CKR_OK) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(echecCryptoki("C_Initialize", rv));
        qDebug().noquote() << commentaire();
        return etat();
    }

    // With nothrow a failed allocation gives null and can be reported as a state, after the module
    // has been finalised.
    std::unique_ptr<CK_INFO> info(new (std::nothrow) CK_INFO);
    if (!info) {
        setEtat(ALLOCATION_IMPOSSIBLE);
        setCommentaire(QStringLiteral(
            "Un problème d'allocation mémoire est survenu lors de la recherche des informations Crypto."));
        qDebug().noquote() << commentaire();
        if (fonctions->C_Finalize)
            fonctions->C_Finalize(nullptr);
        return etat();
    }
    std::memset(info.get(), 0, sizeof(CK_INFO));

    rv = fonctions->C_GetInfo ? fonctions->C_GetInfo(info.get()) : FONCTION_ABSENTE;
    if (rv != CKR_OK) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        // Recorded before C_Finalize, whose own result is dropped, so the failure reported is that
        // of C_GetInfo.
        setCommentaire(echecCryptoki("C_GetInfo", rv));
        qDebug().noquote() << commentaire();
        // Le module a été initialisé : il est rendu dans l'état où il a été pris.
        if (fonctions->C_Finalize)
            fonctions->C_Finalize(nullptr);
        return etat();
    }

    rv = fonctions->C_Finalize ? fonctions->C_Finalize(nullptr) : FONCTION_ABSENTE;
    if (rv != CKR_OK) {
        setEtat(POINT_ENTREE_EN_ERREUR);
        setCommentaire(echecCryptoki("C_Finalize", rv));
        qDebug().noquote() << commentaire();
        return etat();
    }

    // Reached only when C_Finalize has succeeded too: on an earlier failure these members keep
    // their former values.
    m_fabricant = texte32(info->manufacturerID);
    m_descriptionBibliotheque = texte32(info->libraryDescription);
    m_versionBibliothequeMajeure = QString::number(info->libraryVersion.major);
    m_versionBibliothequeMineure = QString::number(info->libraryVersion.minor);
    m_versionCryptokiMajeure = QString::number(info->cryptokiVersion.major);
    m_versionCryptokiMineure = QString::number(info->cryptokiVersion.minor);
    // The two numbers are joined in decimal, so major 2 and minor 40 give "2.40".
    setVersion(m_versionBibliothequeMajeure + QLatin1Char('.') + m_versionBibliothequeMineure);
    qDebug().noquote() << "Cryptoki" << m_versionCryptokiMajeure + QLatin1Char('.') + m_versionCryptokiMineure
                       << m_fabricant << m_descriptionBibliotheque << version();

    // The strings are copies by now; fonctions points into the library and must not be used after
    // this.
    bibliotheque.decharge();
    return etat();
}
