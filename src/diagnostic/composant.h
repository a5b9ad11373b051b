#pragma once

#include <QDataStream>
#include <QDir>
#include <QString>

// Un fichier d'un produit (bibliothèque ou exécutable) et le résultat de sa vérification.
class Composant {
public:
    // Codes d'état, tels que le rapport les écrit.
    static constexpr int CORRECT = 0;
    static constexpr int POINT_ENTREE_ABSENT = 2;
    static constexpr int ALLOCATION_IMPOSSIBLE = 4;
    static constexpr int REPERTOIRE_ABSENT = 5;
    static constexpr int FICHIER_ABSENT = 6;
    static constexpr int VERSION_ILLISIBLE = 7;
    static constexpr int POINT_ENTREE_EN_ERREUR = 8;
    // La bibliothèque a planté, s'est bloquée ou a mis fin au programme de test.
    static constexpr int DEFAILLANCE = 9;
    static constexpr int SERVEUR_SANS_VERSION = 10;
    static constexpr int SERVEUR_SANS_REPONSE = 11;
    static constexpr int PROCESSUS_ARRETE = 16;
    static constexpr int GROUPE_CONFIGURATION_MANQUANT = 17;

    // Le fichier du composant manque, ou son répertoire.
    static bool estAbsent(int etat) { return etat == REPERTOIRE_ABSENT || etat == FICHIER_ABSENT; }

    Composant(const QString& nom, const QString& fichier, const QDir& repertoire);
    virtual ~Composant();

    QString nom() const { return m_nom; }
    QString versionFichier() const { return m_versionFichier; }
    QString suffixe() const { return m_suffixe; }
    QDir repertoire() const { return m_repertoire; }
    int etat() const { return m_etat; }
    QString version() const { return m_version; }
    QString table() const { return m_table; }
    QString fichier() const { return m_fichier; }
    QString commentaire() const { return m_commentaire; }
    QString taille() const { return m_taille; }
    // Version montrée : celle que le composant déclare, sinon celle de sa ressource.
    QString versionAffichee() const { return m_version.isEmpty() ? m_versionFichier : m_version; }
    QString cheminAcces() const;
    QString cheminRepertoire() const;

    void setEtat(int etat) { m_etat = etat; }
    void setCommentaire(const QString& c) { m_commentaire = c; }
    void setSuffixe(const QString& s) { m_suffixe = s; }
    void setTable(const QString& t) { m_table = t; }
    void setVersion(const QString& v) { m_version = v; }
    void setTaille(const QString& t) { m_taille = t; }
    void setFichier(const QString& f) { m_fichier = f; }
    void setRepertoire(const QDir& r) { m_repertoire = r; }

    // Vérification commune : présence, ressource de version, taille. Rend l'état.
    int verifieFichier(bool avecSuffixe);

    // La vérification n'a pas pu être menée jusqu'au bout : état DEFAILLANCE et `message`.
    void marqueDefaillance(const QString& message);

    // L'état du composant tel qu'il passe entre le programme et veskor-sonde ; une classe dérivée
    // qui vérifie une bibliothèque y ajoute ce que sa vérification relève.
    virtual void ecritEtat(QDataStream& flux) const;
    virtual void litEtat(QDataStream& flux);

    // Messages des sondes de bibliothèques.
    static QString messageNonAccessible(const QString& fonction); // "La fonction X() n'est pas accessible."
    static QString messageEchec(const QString& fonction,
                                quint32 code); // "X() ne fonctionne pas. Erreur=0x.."

private:
    QString m_nom;
    QString m_versionFichier;
    QString m_suffixe;
    QDir m_repertoire;
    int m_etat = 0;
    QString m_version;
    QString m_table;
    QString m_fichier;
    QString m_commentaire;
    QString m_taille;
};
