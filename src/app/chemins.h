// Emplacements du poste de travail et petits utilitaires de fichiers. Chaque appel relit
// l'environnement : rien n'est gardé d'un appel à l'autre.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Version et taille d'un fichier.
class InfoFichier {
public:
    InfoFichier() = default;
    // 0 et `version` renseignée, ou 7 quand le fichier n'a pas de ressource de version lisible.
    int litVersion(const QString& nom, const QDir& repertoire);
    // 0 et `taille` renseignée, ou 12 quand le fichier n'existe pas.
    int litTaille(const QString& nom, const QDir& repertoire);
    QString version() const { return m_version; }
    QString taille() const { return m_taille; }

private:
    QString m_version;
    QString m_taille;
};

enum TypeCheminSysteme { RepertoireWindows = 1, RepertoireProgrammes = 2 };

QDir repertoireUtilisateur();
QDir repertoireTemp();
QDir repertoireLocalAppData();
QDir repertoireApplicationData();
QDir repertoireOmbrelisLocal(bool* resultat = nullptr);
QDir repertoireOmbrelisCommun(bool* resultat = nullptr);
QDir repertoireDonneesVeskor(bool* resultat = nullptr);
// Les données installées avec le programme (veskor.ini, rapportTechnique.xsl) : le répertoire
// VESKOR_DONNEES_INSTALLEES, relatif à celui de l'exécutable, que CMake fixe selon l'installation
// (share/veskor à côté de bin/ sous Linux). `resultat` dit s'il existe.
QDir repertoireDonneesInstallees(bool* resultat = nullptr);
// Où le programme lit ses données : le répertoire de veskor des données communes du poste quand il
// existe, sinon celui des données installées avec le programme quand il existe ; `resultat` faux
// quand ni l'un ni l'autre n'existe (le répertoire rendu est alors celui du poste).
QDir repertoireDonneesProgramme(bool* resultat = nullptr);
QDir repertoireLog();
QDir repertoireSauvegarde();
QDir repertoireOmbrelisProgrammes(bool* resultat = nullptr);
QDir repertoireSystem32(bool* resultat = nullptr);
bool cheminSysteme(QDir& dir, int type, bool virtualStore);

bool estVistaOuPlus();
bool estServeur();
bool estSysteme64Bits();

int fichierExiste(const QString& nom, const QDir& dir);
QString cheminFichier(const QDir& dir, const QString& nom, const QString& condition);
int litValeurFichierIni(const QDir& dir, const QString& fichier, const QString& section, const QString& cle,
                        QString& valeur);
// Un fichier ini plus gros n'est pas lu.
constexpr qint64 TAILLE_INI_MAX = 1024 * 1024;
// Code d'un fichier présent qui n'est pas lu : pas un fichier ordinaire, trop gros ou illisible.
constexpr int FICHIER_ILLISIBLE = 14;
// Les lignes d'un fichier ini : 0 ; 5 répertoire absent ; 6 fichier absent ; FICHIER_ILLISIBLE
// quand il n'est pas un fichier ordinaire, dépasse TAILLE_INI_MAX ou ne se lit pas (la raison va
// dans la trace).
int litLignesIni(const QDir& dir, const QString& fichier, QStringList& lignes);
// La valeur de `cle` dans `section` de ces lignes, par la règle de litValeurFichierIni : 0 ou 13.
int valeurIni(const QStringList& lignes, const QString& section, const QString& cle, QString& valeur);
QString cherchefichier(const char* repertoire, const char* prefixe, const char* extension);

QString nombreHexa(int nombre);
QString nombreHexa(unsigned int nombre);
QString octetHexa(uchar octet);
void afficheBuffer(const uchar* donnees, int longueur, QString& ascii);

// Texte d'un fichier des logiciels du poste : UTF-8 quand il est valide, sinon Windows-1252.
QString decodeTexte(const QByteArray& octets);
// Lignes d'un texte, sans leurs fins de ligne (LF ou CR LF).
QStringList lignesTexte(const QString& texte);
