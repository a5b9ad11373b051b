/*
 * Checks a product file in order, presence, then version resource, then size, and keeps the
 * outcome as a state code with a comment. A missing file or an unreadable version stops the check
 * there, and the message is also traced. The state can be streamed out and read back, so a check
 * made in the probe process can fill the object held by the program.
 */
#include "composant.h"

#include "chemins.h"

#include <QDebug>

Composant::Composant(const QString& nom, const QString& fichier, const QDir& repertoire)
    : m_nom(nom), m_repertoire(repertoire), m_fichier(fichier)
{
}

Composant::~Composant() = default;

QString Composant::cheminAcces() const
{
    return m_repertoire.absoluteFilePath(m_fichier);
}

QString Composant::cheminRepertoire() const
{
    return m_repertoire.absolutePath();
}

int Composant::verifieFichier(bool avecSuffixe)
{
    QString nom;
    if (avecSuffixe) {
        nom = m_fichier + m_suffixe;
    } else {
        nom = m_fichier;
        // Clearing the suffix keeps suffixe() in step with the name really checked.
        m_suffixe.clear();
    }
    m_etat = fichierExiste(nom, m_repertoire);
    if (m_etat != CORRECT) {
        m_commentaire = QStringLiteral("Le fichier ") + nom + QStringLiteral(" est absent.");
        qDebug().noquote() << m_commentaire;
        return m_etat;
    }
    InfoFichier info;
    if (info.litVersion(nom, m_repertoire) != 0) {
        m_etat = VERSION_ILLISIBLE;
        m_commentaire =
            QStringLiteral("La version du fichier ") + nom + QStringLiteral(" n'a pas pu être récupérée.");
        qDebug().noquote() << m_commentaire;
        return m_etat;
    }
    m_versionFichier = info.version();
    // A size that can't be read is no failure: m_taille keeps its former value and the result is
    // still 0.
    if (info.litTaille(nom, m_repertoire) == 0)
        m_taille = info.taille();
    return 0;
}

QString Composant::messageNonAccessible(const QString& fonction)
{
    return QStringLiteral("La fonction ") + fonction + QStringLiteral("() n'est pas accessible.");
}

QString Composant::messageEchec(const QString& fonction, quint32 code)
{
    return fonction + QStringLiteral("() ne fonctionne pas. Erreur=0x") +
           nombreHexa(static_cast<unsigned int>(code));
}

void Composant::marqueDefaillance(const QString& message)
{
    m_etat = DEFAILLANCE;
    m_commentaire = message;
    qDebug().noquote() << message;
}

void Composant::ecritEtat(QDataStream& flux) const
{
    // QDataStream stores no field names, so litEtat() must read these in exactly this order and
    // with the same types; the directory travels as its path.
    flux << m_nom << m_versionFichier << m_suffixe << m_repertoire.path() << m_etat << m_version << m_table
         << m_fichier << m_commentaire << m_taille;
}

void Composant::litEtat(QDataStream& flux)
{
    QString repertoire;
    flux >> m_nom >> m_versionFichier >> m_suffixe >> repertoire >> m_etat >> m_version >> m_table >>
        m_fichier >> m_commentaire >> m_taille;
    m_repertoire = QDir(repertoire);
}
