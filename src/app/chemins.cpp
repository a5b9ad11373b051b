/*
 * Finds the directories the application works with, starting from environment variables, and reads
 * ini values, file versions and file sizes. The directory functions build on one another and rely
 * on QDir::cd leaving the directory unchanged when it fails: what they return is the deepest level
 * reached, and the optional bool tells whether the goal was. An ini value goes from
 * litValeurFichierIni through litLignesIni, which checks, reads and decodes the file, to
 * valeurIni, which searches the lines. The int functions that check or read return 0 on success
 * and a distinct code for each kind of failure.
 */
#include "chemins.h"

#include "plateforme.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

namespace {

QString env(const char* nom)
{
    return QString::fromStdString(plateforme::variable(nom));
}

// Le répertoire que nomme une variable du poste. Non définie ou relative, la variable ne désigne
// aucun répertoire, et surtout pas le répertoire courant, où n'importe qui peut poser un veskor.ini,
// une feuille de style ou une bibliothèque : le chemin rendu, "%NOM%" à la racine, n'existe pas et
// se lit tel quel dans la trace.
QDir repertoireVariable(const char* nom)
{
    const QString valeur = env(nom);
    if (!valeur.isEmpty() && QDir::isAbsolutePath(valeur))
        return QDir(valeur);
    return QDir(QDir::rootPath() + QLatin1Char('%') + QLatin1String(nom) + QLatin1Char('%'));
}

// Ouvre un répertoire par étapes ; à la première qui échoue, le répertoire reste où il en était.
bool entre(QDir& dir, std::initializer_list<const char*> etapes)
{
    for (const char* e : etapes) {
        if (!dir.cd(QString::fromUtf8(e)))
            return false;
    }
    return true;
}

// Dernier composant d'un chemin Windows ou POSIX.
QString dernierComposant(const QString& chemin)
{
    // Without a separator p is -1 and the whole text is returned. "C:\Program Files" gives
    // "Program Files".
    const int p = qMax(chemin.lastIndexOf(QLatin1Char('\\')), chemin.lastIndexOf(QLatin1Char('/')));
    return chemin.mid(p + 1);
}

} // namespace

QStringList lignesTexte(const QString& texte)
{
    // A final line end leaves an empty last piece, which is removed: "a\r\nb\r\n" gives "a" and
    // "b". Empty text gives an empty list.
    QStringList lignes = texte.split(QLatin1Char('\n'));
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    for (QString& l : lignes) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    }
    return lignes;
}

QString decodeTexte(const QByteArray& octets)
{
    QTextCodec::ConverterState etat;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    const QString texte = utf8->toUnicode(octets.constData(), octets.size(), &etat);
    // One invalid sequence is enough to decode the whole text again as Windows-1252, where 0xE9
    // before a line end is an accented e.
    if (etat.invalidChars == 0)
        return texte;
    return QTextCodec::codecForName("Windows-1252")->toUnicode(octets);
}

// ------------------------------------------------------------------ InfoFichier

int InfoFichier::litVersion(const QString& nom, const QDir& repertoire)
{
    const QString chemin = repertoire.absoluteFilePath(nom);
    const auto v = plateforme::versionFichier(chemin.toStdString());
    // On failure m_version keeps its earlier value, as m_taille does in litTaille.
    if (!v)
        return 7;
    // The high half is the major number and the low half the minor one: 0x00050002 gives "5.2".
    m_version =
        QString::number(v->fichierMS >> 16) + QLatin1Char('.') + QString::number(v->fichierMS & 0xFFFF);
    return 0;
}

int InfoFichier::litTaille(const QString& nom, const QDir& repertoire)
{
    const QFileInfo info(repertoire, nom);
    if (!info.exists())
        return 12;
    m_taille = QString::number(info.size());
    return 0;
}

// ------------------------------------------------------------------ système

bool estVistaOuPlus()
{
    return plateforme::systemeVistaOuPlus();
}

bool estServeur()
{
    const auto v = plateforme::versionSysteme();
    // Version 5.2 counts as a server whatever its product type. Above 5 the type decides: 6.1 with
    // type 3 is a server, 10.0 with type 1 is not.
    if (v.majeur == 5 && v.mineur == 2)
        return true;
    return v.majeur > 5 && v.mineur <= 3 && v.typeProduit != 1;
}

bool estSysteme64Bits()
{
    // Rests on Windows giving a 32-bit process the "(x86)" directory in ProgramFiles when the
    // system is 64-bit.
    return env("ProgramFiles").contains(QLatin1String("(x86)"));
}

// ------------------------------------------------------------------ répertoires

QDir repertoireUtilisateur()
{
    return repertoireVariable("USERPROFILE");
}

QDir repertoireTemp()
{
    return repertoireVariable("TEMP");
}

QDir repertoireLocalAppData()
{
    // No failure is reported: if a step is missing, the result is the last directory that could be
    // entered, possibly the user's own.
    QDir dir = repertoireUtilisateur();
    if (estVistaOuPlus())
        entre(dir, {"AppData", "Local"});
    else
        dir.cd(QStringLiteral("Local Settings"));
    return dir;
}

QDir repertoireApplicationData()
{
    QDir dir = repertoireLocalAppData();
    // From Vista on, AppData/Local is already the right level; before it, one more step is needed.
    if (!estVistaOuPlus())
        dir.cd(QStringLiteral("Application Data"));
    return dir;
}

QDir repertoireOmbrelisLocal(bool* resultat)
{
    QDir dir = repertoireApplicationData();
    // On failure the parent directory is returned, so a caller that needs "ombrelis" itself must
    // look at resultat.
    const bool ok = dir.cd(QStringLiteral("ombrelis"));
    if (resultat)
        *resultat = ok;
    return dir;
}

QDir repertoireOmbrelisCommun(bool* resultat)
{
    QDir dir = repertoireVariable("ALLUSERSPROFILE");
    // From Vista on, the variable names the shared data directory itself; before it, the data lies
    // one level lower.
    const bool ok = estVistaOuPlus() ? dir.cd(QStringLiteral("ombrelis"))
                                     : dir.cd(QStringLiteral("Application Data/ombrelis"));
    qDebug().noquote() << "Repertoire AllUserRepDataOmbrelis=" << dir.absolutePath();
    if (resultat)
        *resultat = ok;
    return dir;
}

QDir repertoireDonneesVeskor(bool* resultat)
{
    bool ok = false;
    QDir dir = repertoireOmbrelisCommun(&ok);
    // Tried only when "ombrelis" was entered; otherwise a "veskor" in the parent directory could
    // be taken for it.
    if (ok)
        ok = dir.cd(QStringLiteral("veskor"));
    if (resultat)
        *resultat = ok;
    return dir;
}

QDir repertoireDonneesInstallees(bool* resultat)
{
    QDir dir(QString::fromStdString(plateforme::repertoireApplication()));
    const bool ok = !dir.path().isEmpty() && dir.cd(QStringLiteral(VESKOR_DONNEES_INSTALLEES));
    if (resultat)
        *resultat = ok;
    return dir;
}

QDir repertoireDonneesProgramme(bool* resultat)
{
    bool ok = false;
    QDir dir = repertoireDonneesVeskor(&ok);
    // The installed data serves only when the shared directory is missing. If both are, dir stays
    // where the first search stopped and resultat receives false.
    if (!ok) {
        const QDir installees = repertoireDonneesInstallees(&ok);
        qDebug().noquote() << "Repertoire des donnees installees=" << installees.absolutePath()
                           << (ok ? "present" : "absent");
        if (ok)
            dir = installees;
    }
    if (resultat)
        *resultat = ok;
    return dir;
}

QDir repertoireLog()
{
    bool ok = false;
    QDir dir = repertoireOmbrelisLocal(&ok);
    // Nothing is created here: "ombrelis", "veskor" and "log" must all exist, or the temporary
    // directory is used. repertoireSauvegarde follows the same rule with "backup".
    if (ok && entre(dir, {"veskor", "log"}))
        return dir;
    return repertoireTemp();
}

QDir repertoireSauvegarde()
{
    bool ok = false;
    QDir dir = repertoireOmbrelisLocal(&ok);
    if (ok && entre(dir, {"veskor", "backup"}))
        return dir;
    return repertoireTemp();
}

QDir repertoireOmbrelisProgrammes(bool* resultat)
{
    QDir dir;
    // The return value can be ignored, as it is true whenever virtualStore is false; the cd that
    // follows detects a missing directory.
    cheminSysteme(dir, RepertoireProgrammes, false);
    const bool ok = dir.cd(QStringLiteral("ombrelis"));
    if (resultat)
        *resultat = ok;
    return dir;
}

QDir repertoireSystem32(bool* resultat)
{
    QDir dir;
    cheminSysteme(dir, RepertoireWindows, false);
    // On a 64-bit Windows the 32-bit system libraries are in SysWOW64.
    const bool ok = (estVistaOuPlus() && estSysteme64Bits()) ? dir.cd(QStringLiteral("SysWOW64"))
                                                             : dir.cd(QStringLiteral("System32"));
    if (resultat)
        *resultat = ok;
    return dir;
}

bool cheminSysteme(QDir& dir, int type, bool virtualStore)
{
    const char* variable = type == RepertoireWindows      ? "WINDIR"
                           : type == RepertoireProgrammes ? "ProgramFiles"
                                                          : "";
    const QString chemin = env(variable);
    if (!virtualStore) {
        dir = repertoireVariable(variable);
        return true;
    }
    dir = repertoireVariable("LOCALAPPDATA");
    qDebug().noquote() << "%LOCALAPPDATA%" << dir.absolutePath();
    bool ok = dir.cd(QStringLiteral("VirtualStore"));
    qDebug().noquote() << "%LOCALAPPDATA% apres cd VirtualStore" << dir.absolutePath();
    if (ok) {
        qDebug().noquote() << "VirtualStore trouve" << dir.absolutePath();
        // Only the last component is kept under VirtualStore: "C:\Program Files" becomes
        // "VirtualStore\Program Files". If the step fails, dir stays on VirtualStore.
        ok = dir.cd(dernierComposant(chemin));
    }
    return ok;
}

// ------------------------------------------------------------------ fichiers

int fichierExiste(const QString& nom, const QDir& dir)
{
    qDebug().noquote() << ">>fichierExiste<<" << nom << "dans" << dir.path();
    // The directory is tested first, so that its absence gives 5 and is not mistaken for a missing
    // file, 6.
    if (!dir.exists())
        return 5;
    if (!dir.exists(nom))
        return 6;
    return 0;
}

QString cheminFichier(const QDir& dir, const QString& nom, const QString& condition)
{
    // Only the emptiness of condition matters. When it is empty, the bare name is returned and
    // will resolve against the current directory.
    if (condition.isEmpty())
        return nom;
    return dir.filePath(nom);
}

int litLignesIni(const QDir& dir, const QString& fichier, QStringList& lignes)
{
    // Cleared before any test, so each failure leaves an empty list and not the lines of an
    // earlier file.
    lignes.clear();
    const int code = fichierExiste(fichier, dir);
    if (code != 0)
        return code;
    std::vector<std::uint8_t> octets;
    std::string erreur;
    const QString chemin = dir.filePath(fichier);
    if (plateforme::litFichierOrdinaire(chemin.toUtf8().toStdString(), TAILLE_INI_MAX, octets, erreur) !=
        plateforme::LectureFichier::Lu) {
        qDebug().noquote() << chemin + QStringLiteral(" non lu : ") + QString::fromStdString(erreur);
        return FICHIER_ILLISIBLE;
    }
    // fromRawData does not copy, so octets must outlive the decoding; the resulting strings own
    // their text.
    lignes = lignesTexte(decodeTexte(QByteArray::fromRawData(reinterpret_cast<const char*>(octets.data()),
                                                             static_cast<int>(octets.size()))));
    return 0;
}

int valeurIni(const QStringList& lignes, const QString& section, const QString& cle, QString& valeur)
{
    valeur.clear();
    const QString entete = QLatin1Char('[') + section + QLatin1Char(']');
    bool dansSection = false;
    for (const QString& ligne : lignes) {
        if (!dansSection) {
            // The header must be the whole line, with the same case and no blanks around it.
            dansSection = ligne == entete;
            continue;
        }
        // A semicolon anywhere discards the line, even after a value.
        if (ligne.contains(QLatin1Char(';')) || ligne.startsWith(QLatin1Char('=')))
            continue;
        // The next header ends the search, so a second section of the same name is not read.
        if (ligne.startsWith(QLatin1Char('[')))
            break;
        // The first line that contains cle decides: for "port", "port=8" gives "8". Without an
        // equals sign, indexOf gives -1 and the whole line becomes the value.
        if (ligne.contains(cle)) {
            valeur = ligne.mid(ligne.indexOf(QLatin1Char('=')) + 1);
            break;
        }
    }
    // A key with nothing after its equals sign is reported like a missing key.
    return valeur.isEmpty() ? 13 : 0;
}

int litValeurFichierIni(const QDir& dir, const QString& fichier, const QString& section, const QString& cle,
                        QString& valeur)
{
    qDebug().noquote() << ">>litValeurFichierIni<< section:" << section << "valeur:" << cle;
    QStringList lignes;
    const int code = litLignesIni(dir, fichier, lignes);
    if (code == 5 || code == 6) {
        valeur.clear();
        return code;
    }
    // Un fichier présent mais qui n'a pas été lu n'a pas de valeur : 13.
    return valeurIni(lignes, section, cle, valeur);
}

// Picks the entry with the highest number after the prefix. The names are lowered before the test
// but the extension is not, so it must be passed in lower case.
QString cherchefichier(const char* repertoire, const char* prefixe, const char* extension)
{
    const QString rep = QString::fromUtf8(repertoire);
    const QString pre = QString::fromUtf8(prefixe).toLower();
    const QString ext = QString::fromUtf8(extension);
    qDebug().noquote() << ">cherchefichier:" << rep << pre << ext;
    QString resultat;
    long long meilleur = 0;
    const QStringList entrees = QDir(rep).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entree : entrees) {
        const QString minuscule = entree.toLower();
        qDebug().noquote() << minuscule;
        if (!minuscule.contains(pre) || !minuscule.contains(ext))
            continue;
        qDebug().noquote() << "trouve :" << entree;
        // Entier décimal lu juste après autant de caractères que le préfixe en compte.
        const QString suite = entree.mid(pre.size());
        int i = 0;
        long long nombre = 0;
        // Stopping at 18 digits keeps the number within a long long, and the test below 128
        // rejects the non-ASCII digits that isDigit accepts.
        while (i < suite.size() && i < 18 && suite.at(i).isDigit() && suite.at(i).unicode() < 128) {
            nombre = nombre * 10 + (suite.at(i).unicode() - '0');
            ++i;
        }
        // Compared as numbers: with the prefix "lib", "lib10.dll" beats "lib9.dll". On a tie the
        // entry met first stays.
        if (i > 0 && nombre > meilleur) {
            meilleur = nombre;
            resultat = entree;
        }
        // The first match is kept as a fallback while no number above 0 has been found.
        if (resultat.isEmpty())
            resultat = entree;
        qDebug().noquote() << "val :" << meilleur << resultat;
    }
    qDebug().noquote() << "<cherchefichier:" << resultat;
    return resultat;
}

// ------------------------------------------------------------------ nombres

QString nombreHexa(int nombre)
{
    // The cast makes a negative number read as its 32 bits: -1 gives "ffffffff".
    return QString::number(static_cast<uint>(nombre), 16);
}

QString nombreHexa(unsigned int nombre)
{
    return QString::number(nombre, 16);
}

QString octetHexa(uchar octet)
{
    // There is no padding: 5 gives "5", not "05".
    return QString::number(octet, 16);
}

void afficheBuffer(const uchar* donnees, int longueur, QString& ascii)
{
    QString hexa;
    ascii.clear();
    for (int i = 0; i < longueur; ++i) {
        hexa += octetHexa(donnees[i]) + QLatin1Char(' ');
        // Bytes outside 32 to 126 are left out and not replaced, so ascii can be shorter than the
        // buffer: 41 00 42 gives "AB".
        if (donnees[i] >= 32 && donnees[i] <= 126)
            ascii += QLatin1Char(static_cast<char>(donnees[i]));
    }
    qDebug().noquote() << "buffer hex = x" << hexa;
    qDebug().noquote() << "buffer ascii =" << ascii;
}
