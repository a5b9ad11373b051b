// Le poste de travail sous Windows (Wine) : le poste lui-même. Sa racine est le lecteur du répertoire
// Windows ; les fichiers vont dans les vrais répertoires (Windows, système, programmes, données
// communes), le registre est le vrai, dans la vue 32 bits que le programme lit. À sa destruction, ce
// qu'il a ajouté dans ces répertoires est retiré, les clés qu'il a créées supprimées et les valeurs
// qu'il a changées rendues.
// PC/SC : le scénario du poste est traduit pour le winscard.dll de remplacement placé à côté des
// tests (VESKOR_WINSCARD_SCRIPT).
#include "chaines.h"
#include "imagepe.h"
#include "magasinreg.h"
#include "postedetravail_interne.h"
#include "registrewin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <vector>

namespace {

using plateforme::win::large;
// Works on the running Windows and keeps a journal of its changes in Systeme. ouvreSysteme creates
// that journal and lists the names in each watched directory; ecritRegistre parses .reg text into
// a MagasinReg, and Systeme saves the old state of each value before setting it. Port devices are
// noted by instance identifier once registered. fermeSysteme then goes through registry, devices
// and directories, and drops the journal last. Registry and port methods do nothing without it, so
// ouvreSysteme must come first. VUE goes into every open, create and delete, so that writing and
// restoring reach the same keys.
constexpr REGSAM VUE = plateforme::win::VUE_REGISTRE;
// {4D36E978-E325-11CE-BFC1-08002BE10318}, GUID_DEVCLASS_PORTS.
const GUID CLASSE_PORTS = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// The size is in bytes and includes the final null that a registry string needs: "usbser" has 6
// characters and gives (6 + 1) * 2 = 14 bytes.
bool ecritPropriete(HDEVINFO ensemble, SP_DEVINFO_DATA& donnees, DWORD propriete, const QString& texte)
{
    return SetupDiSetDeviceRegistryPropertyW(ensemble, &donnees, propriete,
                                             reinterpret_cast<const BYTE*>(texte.utf16()),
                                             static_cast<DWORD>((texte.size() + 1) * 2)) != FALSE;
}

// Any failure to open counts as absent, a refused access included.
bool cleExiste(HKEY racine, const std::wstring& chemin)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(racine, chemin.c_str(), 0, KEY_READ | VUE, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Répertoires du poste dont le contenu est relevé à la construction : ce qui y apparaît ensuite est
// retiré à la destruction.
const char* const REPERTOIRES_RELEVES[] = {"",
                                           "Windows",
                                           "Windows/System32",
                                           "Windows/SysWOW64",
                                           "Program Files",
                                           "Program Files (x86)",
                                           "ProgramData",
                                           "Users",
                                           "Documents and Settings"};

// Lists first-level names only, in lower case because Windows file names ignore case; fermeSysteme
// lowers names the same way before comparing. A directory that does not exist gives an empty set.
QSet<QString> contenu(const QString& repertoire)
{
    QSet<QString> noms;
    const QStringList l =
        QDir(repertoire).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : l)
        noms.insert(n.toLower());
    return noms;
}

} // namespace

// The journal of what has to be undone. A value is noted once, with the state it had before the
// first change, and a key is noted only if it was absent, so keys that were already there are
// never deleted.
struct PosteDeTravail::Systeme {
    // Valeur changée : son état d'avant (absente, ou son type et ses octets).
    struct ValeurRendue {
        HKEY racine;
        std::wstring cle;
        std::wstring nom;
        bool existait;
        DWORD type;
        std::vector<BYTE> octets;
    };
    // Directory path to the names it held when the poste was opened.
    QMap<QString, QSet<QString>> releves;
    // Identifiants des périphériques de ports créés, retirés à la destruction.
    QStringList peripheriques;
    // Root and path of each key found absent, in order of creation; rendRegistre goes through it
    // backwards.
    std::vector<std::pair<HKEY, std::wstring>> clesCreees;
    std::vector<ValeurRendue> valeurs;

    // Puts values back first, then deletes created keys. Both lists are emptied, so the journal
    // can serve again after a replacement and a second call does nothing.
    void rendRegistre()
    {
        for (auto it = valeurs.rbegin(); it != valeurs.rend(); ++it) {
            HKEY h = nullptr;
            // A key that can no longer be opened is skipped, and the other values are still
            // restored.
            if (RegOpenKeyExW(it->racine, it->cle.c_str(), 0, KEY_SET_VALUE | VUE, &h) != ERROR_SUCCESS)
                continue;
            if (it->existait)
                RegSetValueExW(h, it->nom.c_str(), 0, it->type, it->octets.data(),
                               static_cast<DWORD>(it->octets.size()));
            else
                RegDeleteValueW(h, it->nom.c_str());
            RegCloseKey(h);
        }
        valeurs.clear();
        // Going backwards removes a child noted after its parent before the parent itself.
        for (auto it = clesCreees.rbegin(); it != clesCreees.rend(); ++it) {
            // Deletion is done from the parent's handle, so the path is cut at its last backslash:
            // "Software\A\B" gives parent "Software\A" and name "B". A path without a backslash
            // has the root itself as parent.
            const auto p = it->second.find_last_of(L'\\');
            const std::wstring parent = p == std::wstring::npos ? std::wstring() : it->second.substr(0, p);
            const std::wstring nom = p == std::wstring::npos ? it->second : it->second.substr(p + 1);
            HKEY h = nullptr;
            if (RegOpenKeyExW(it->first, parent.c_str(), 0, KEY_ALL_ACCESS | VUE, &h) != ERROR_SUCCESS)
                continue;
            // RegDeleteKeyExW refuses a key that still has subkeys, so the content goes first.
            RegDeleteTreeW(h, nom.c_str());
            RegDeleteKeyExW(h, nom.c_str(), VUE, 0);
            RegCloseKey(h);
        }
        clesCreees.clear();
    }

    // Crée la clé (et note la première clé absente du chemin) ; rend sa poignée d'écriture.
    HKEY ouvreCle(HKEY racine, const std::wstring& chemin)
    {
        std::size_t debut = 0;
        // Tests each prefix from the left. For "Software\A\B" with only "Software" present,
        // "Software" passes, "Software\A" is noted and the search stops: deleting that key will
        // take B with it. On the last part, debut becomes size + 1 and the loop ends. The note
        // must be made before RegCreateKeyExW, which creates the missing levels and would hide
        // which ones were new.
        while (debut <= chemin.size()) {
            auto fin = chemin.find(L'\\', debut);
            if (fin == std::wstring::npos)
                fin = chemin.size();
            const std::wstring prefixe = chemin.substr(0, fin);
            if (!cleExiste(racine, prefixe)) {
                clesCreees.emplace_back(racine, prefixe);
                break;
            }
            debut = fin + 1;
        }
        HKEY h = nullptr;
        if (RegCreateKeyExW(racine, chemin.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE | KEY_QUERY_VALUE | VUE, nullptr, &h, nullptr) != ERROR_SUCCESS)
            return nullptr;
        return h;
    }

    // Must be called before the value is set. If the value is already noted, the first note stays:
    // a second one would take the poste's own writing for the original. Names are compared without
    // case, as the registry does.
    void retientValeur(HKEY racine, HKEY h, const std::wstring& cle, const std::wstring& nom)
    {
        for (const auto& v : valeurs) {
            if (v.racine == racine && _wcsicmp(v.cle.c_str(), cle.c_str()) == 0 &&
                _wcsicmp(v.nom.c_str(), nom.c_str()) == 0)
                return;
        }
        ValeurRendue v{racine, cle, nom, false, REG_NONE, {}};
        DWORD taille = 0;
        // The first query gives only the size and type, the second reads the bytes. An absent
        // value keeps existait false and will be deleted on restoring; an empty one is read with a
        // null buffer and still counts as present.
        if (RegQueryValueExW(h, nom.c_str(), nullptr, &v.type, nullptr, &taille) == ERROR_SUCCESS) {
            v.octets.resize(taille);
            v.existait = RegQueryValueExW(h, nom.c_str(), nullptr, &v.type,
                                          taille ? v.octets.data() : nullptr, &taille) == ERROR_SUCCESS;
            v.octets.resize(taille);
        }
        valeurs.push_back(std::move(v));
    }

    // Écrit chaque valeur du magasin, clé après clé (sans récursion).
    void ecrit(const plateforme::MagasinReg& magasin)
    {
        for (const char* r : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS"}) {
            const plateforme::MagasinReg::Cle* cle = magasin.trouve(r);
            if (!cle)
                continue;
            const HKEY racine = plateforme::win::racineRegistre(r);
            std::vector<std::pair<const plateforme::MagasinReg::Cle*, std::wstring>> pile;
            for (const auto& e : cle->enfants)
                pile.emplace_back(e.second.get(), large(e.second->nom));
            while (!pile.empty()) {
                // This has to be a copy: pop_back destroys the entry, and the additions below may
                // move the whole stack.
                const auto [c, chemin] = pile.back();
                pile.pop_back();
                for (const auto& e : c->enfants)
                    pile.emplace_back(e.second.get(), chemin + L'\\' + large(e.second->nom));
                const HKEY h = ouvreCle(racine, chemin);
                if (!h) {
                    qWarning("clé de registre non créée : %s", qPrintable(QString::fromStdWString(chemin)));
                    // Only this key's own values are lost; its children are already on the stack
                    // and will be tried.
                    continue;
                }
                for (const auto& v : c->valeurs) {
                    const std::wstring nom = large(v.nom);
                    retientValeur(racine, h, chemin, nom);
                    RegSetValueExW(h, nom.c_str(), 0, v.type, v.octets.empty() ? nullptr : v.octets.data(),
                                   static_cast<DWORD>(v.octets.size()));
                }
                RegCloseKey(h);
            }
        }
    }
};

void PosteDeTravail::SupprimeSysteme::operator()(Systeme* systeme) const
{
    delete systeme;
}

PosteDeTravail::PosteDeTravail(Windows windows, bool bits64) : m_windows(windows), m_bits64(bits64)
{
    // Le nombre de bits est celui du système : sur un Windows 64 bits, Windows donne à tout programme
    // 32 bits lancé par le test « Program Files (x86) » pour %ProgramFiles%, quelle que soit la valeur
    // du test. Le poste en suit donc les répertoires.
    BOOL wow64 = FALSE;
    // True only for a 32-bit process on a 64-bit Windows, and it replaces the value asked for by
    // the caller.
    m_bits64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
    // La racine du poste est le lecteur du répertoire Windows : les répertoires du poste sont ceux de
    // Windows lui-même.
    wchar_t windowsDir[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryW(windowsDir, MAX_PATH + 1);
    // 0 means failure, and a value above MAX_PATH is the size that would have been needed. In both
    // cases m_chemin stays empty and valide() is false.
    if (n > 0 && n <= MAX_PATH) {
        const QString w =
            QDir::fromNativeSeparators(QString::fromWCharArray(windowsDir, static_cast<int>(n)));
        // "C:/Windows" gives the drive as its parent. The slash matters: "C:" alone means the
        // current directory of that drive, not its root.
        m_chemin = QFileInfo(w).absolutePath();
        if (m_chemin.endsWith(QLatin1Char(':')))
            m_chemin += QLatin1Char('/');
    }
    construit(QStringLiteral("utilisateur"));
}

bool PosteDeTravail::posteReel()
{
    return true;
}

QString PosteDeTravail::texteConsole(const QByteArray& octets)
{
    // La page de code ANSI, celle de la sortie des programmes quand elle n'est pas une console.
    return QString::fromLocal8Bit(octets).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool PosteDeTravail::bibliothequeChargee(const QString& chemin)
{
    const QString natif = QDir::toNativeSeparators(QFileInfo(chemin).absoluteFilePath());
    // GetModuleHandleW only looks among modules already loaded: it neither loads the library nor
    // adds a reference, so asking does not change the answer.
    return GetModuleHandleW(reinterpret_cast<const wchar_t*>(natif.utf16())) != nullptr;
}

QString PosteDeTravail::programmeConstruit(const QString& relatif)
{
    return QDir(construction()).filePath(relatif + QStringLiteral(".exe"));
}

void PosteDeTravail::ouvreSysteme()
{
    m_systeme.reset(new Systeme);
    // Must run before the poste creates anything: an entry made earlier would pass for one of the
    // system's and stay after closing.
    for (const char* r : REPERTOIRES_RELEVES) {
        const QString d = QDir(racine()).filePath(QString::fromLatin1(r));
        m_systeme->releves.insert(d, contenu(d));
    }
    fixe("VESKOR_WINSCARD_SCRIPT", QDir(racine()).filePath(QStringLiteral("winscard-simule.script")));
}

// Does nothing when the poste was never opened or is already closed. The journal is dropped last,
// because retirePortsSerie and the directory pass still read it. Processes started from copies
// under the root must have ended by then, since Windows does not delete a running executable.
void PosteDeTravail::fermeSysteme()
{
    if (!m_systeme)
        return;
    m_systeme->rendRegistre();
    retirePortsSerie();
    // Les répertoires les plus profonds d'abord.
    QStringList repertoires = m_systeme->releves.keys();
    // A path inside another is always longer, so sorting by length is enough:
    // "C:/Windows/System32" (19 characters) comes before "C:/Windows" (10).
    std::sort(repertoires.begin(), repertoires.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& d : qAsConst(repertoires)) {
        // value() returns a temporary set; binding it to a const reference keeps it alive for the
        // whole turn.
        const QSet<QString>& avant = m_systeme->releves.value(d);
        const QFileInfoList l =
            QDir(d).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& f : l) {
            if (avant.contains(f.fileName().toLower()))
                continue;
            // A link goes to QFile::remove and is never entered, so the files it points to are not
            // deleted with it.
            const bool retire = f.isDir() && !f.isSymLink() ? QDir(f.absoluteFilePath()).removeRecursively()
                                                            : QFile::remove(f.absoluteFilePath());
            if (!retire)
                qWarning("poste de travail : %s n'a pas pu être retiré", qPrintable(f.absoluteFilePath()));
        }
    }
    m_systeme.reset();
}

// The text comes without header, so one is put in front before parsing. With remplace, the
// restoring happens before the parse: a text that cannot be read leaves the registry as it was
// before the poste wrote to it.
void PosteDeTravail::ecritRegistre(const QString& texte, bool remplace) const
{
    if (!m_systeme)
        return;
    // Remplacer le registre : rendre d'abord tout ce que le poste y a écrit (la version de Windows
    // reste celle du système).
    if (remplace)
        m_systeme->rendRegistre();
    const QByteArray octets = "Windows Registry Editor Version 5.00\r\n\r\n" + texte.toUtf8();
    plateforme::MagasinReg magasin;
    if (!magasin.charge(reinterpret_cast<const std::uint8_t*>(octets.constData()),
                        static_cast<std::size_t>(octets.size()))) {
        qWarning("texte de registre illisible");
        return;
    }
    m_systeme->ecrit(magasin);
}

// Writes the scenario twice, as given and translated. For example "lecteur=Test" followed by
// "etat=0x22" becomes "lecteur 0 22 - Test": code, state in hexadecimal, no ATR, then the name,
// last because it may contain spaces.
void PosteDeTravail::ecritScenarioPCSC(const QString& scenario) const
{
    ecrit(scenarioPCSC(), scenario.toUtf8());
    // Le même scénario dans le langage du winscard.dll de remplacement : "contexte", "liste" et une
    // ligne par lecteur (code, état, ATR, nom).
    QStringList script;
    struct Lecteur {
        QString nom;
        quint32 etat = 0x12;
        QString atr = QStringLiteral("-");
        quint32 code = 0;
    };
    QList<Lecteur> lecteurs;
    const auto hexa = [](quint32 v) {
        return QString::number(v, 16);
    };
    for (QString ligne : scenario.split(QLatin1Char('\n'))) {
        // Everything after # is dropped, even inside a value, so a reader name cannot contain that
        // character.
        ligne = ligne.section(QLatin1Char('#'), 0, 0).trimmed();
        if (ligne.isEmpty())
            continue;
        const QString cle = ligne.section(QLatin1Char('='), 0, 0).trimmed();
        // Takes all that follows the first =, so a value may itself contain that sign.
        const QString valeur = ligne.section(QLatin1Char('='), 1).trimmed();
        bool ok = true;
        // Base 0 accepts the C notations: 0x22 in hexadecimal, 34 in decimal. ok stays false for
        // text, which sends a numeric key with such a value to the warning below.
        const quint32 nombre = valeur.toUInt(&ok, 0);
        if (cle == QLatin1String("lecteur")) {
            lecteurs.append(Lecteur{valeur});
        } else if (cle == QLatin1String("etablit") && ok) {
            script << QStringLiteral("contexte ") + hexa(nombre);
        } else if (cle == QLatin1String("liste") && ok) {
            // etat, code and atr apply to the last reader declared; placed before any lecteur
            // line, they end in the warning.
            script << QStringLiteral("liste ") + hexa(nombre);
        } else if (cle == QLatin1String("etat") && ok && !lecteurs.isEmpty()) {
            lecteurs.last().etat = nombre;
        } else if (cle == QLatin1String("code") && ok && !lecteurs.isEmpty()) {
            lecteurs.last().code = nombre;
        } else if (cle == QLatin1String("atr") && !lecteurs.isEmpty()) {
            lecteurs.last().atr = valeur.isEmpty() ? QStringLiteral("-") : valeur;
        } else {
            qWarning("scénario PC/SC : « %s » n'est pas rendu par le winscard.dll de remplacement",
                     qPrintable(ligne));
        }
    }
    // Readers are written only now because later lines may still change them. The four arguments
    // are replaced in one call, so a % in a name is not taken for a placeholder.
    for (const Lecteur& l : qAsConst(lecteurs))
        script << QStringLiteral("lecteur %1 %2 %3 %4").arg(hexa(l.code), hexa(l.etat), l.atr, l.nom);
    ecrit(QDir(racine()).filePath(QStringLiteral("winscard-simule.script")),
          script.join(QLatin1Char('\n')).toUtf8() + '\n');
}

bool PosteDeTravail::fabriqueHostile(const QString& chemin, const QString& genre, qint64 taille)
{
    // Ni tube nommé ni lien vers un périphérique dans un répertoire de Windows.
    if (genre != QLatin1String("gros"))
        return false;
    QFile f(chemin);
    // ReadWrite keeps the existing content, where WriteOnly alone would empty the file before
    // resizing it.
    return f.open(QIODevice::ReadWrite) && f.resize(taille);
}

bool PosteDeTravail::fabriquePE(const QString& chemin, const QString& version)
{
    std::vector<std::uint8_t> bloc;
    // "3.1" gives 3, 1, 0, 0; an unreadable part counts as 0. With no version the block stays
    // empty and is passed that way to imagePE.
    if (!version.isEmpty()) {
        unsigned v[4] = {0, 0, 0, 0};
        const QStringList parties = version.split(QLatin1Char('.'));
        for (int i = 0; i < 4 && i < parties.size(); ++i)
            v[i] = parties.at(i).toUInt();
        bloc = outils::blocVersion(v[0], v[1], v[2], v[3]);
    }
    const std::vector<std::uint8_t> image = outils::imagePE(bloc);
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size())) ==
               static_cast<qint64>(image.size());
}

bool PosteDeTravail::fabriqueELF(const QString&, const QString&, const QString&)
{
    return false;
}

// The counter gives each process its own directory, so two copies may share a name. The directory
// is under the root, where fermeSysteme will find it as a new entry.
QString PosteDeTravail::copieDormeur(const QString& nom)
{
    const QString dossier = creeRepertoire(QStringLiteral("processus/%1").arg(m_copiesSleep++));
    const QString exe = QDir(dossier).filePath(nom);
    QFile::copy(QDir(construction()).filePath(QStringLiteral("tests/outils/dormeur.exe")), exe);
    return exe;
}

// A failed start is only warned about: the returned pointer is never null and stays owned by
// m_processus.
QProcess* PosteDeTravail::lanceProcessus(const QString& nom, int secondes)
{
    auto p = std::make_unique<QProcess>();
    p->start(copieDormeur(nom), {QString::number(secondes)});
    if (!p->waitForStarted(30000))
        qWarning("%s ne démarre pas : %s", qPrintable(nom), qPrintable(p->errorString()));
    m_processus.push_back(std::move(p));
    return m_processus.back().get();
}

bool PosteDeTravail::lanceProcessusDetache(const QString& nom)
{
    // Les processus détachés servent au poste durable de la démonstration, sous Linux.
    qWarning("processus détaché %s : pas sous Windows", qPrintable(nom));
    return false;
}

bool PosteDeTravail::ecritScriptArret(const QString&) const
{
    return false;
}

void PosteDeTravail::ajoutePeripheriquePort(const QString& tty, const QString& produitUsb) const
{
    // ttyS<n> : le port COM<n+1> d'une carte série ; ttyUSB<n> et ttyACM<n> : un port USB, COM<n+3>.
    static const QRegularExpression forme(QStringLiteral("^tty(S|USB|ACM)(\\d+)$"));
    const QRegularExpressionMatch m = forme.match(tty);
    if (!m_systeme || !m.hasMatch())
        return;
    const bool usb = m.captured(1) != QLatin1String("S");
    // ttyS0 gives 0 + 1 = COM1 and ttyUSB1 gives 1 + 3 = COM4, which leaves COM1 and COM2 to the
    // first two ttyS ports.
    const int numero = m.captured(2).toInt() + (usb ? 3 : 1);
    // arg() applies only to the " (COM%1)" part, so a % in the product name is left alone.
    const QString nom = (usb ? (produitUsb.isEmpty() ? QStringLiteral("USB Serial Port") : produitUsb)
                             : QStringLiteral("Port de communication")) +
                        QStringLiteral(" (COM%1)").arg(numero);
    const HDEVINFO ensemble = SetupDiCreateDeviceInfoList(&CLASSE_PORTS, nullptr);
    if (ensemble == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA donnees{};
    // SetupAPI rejects the structure when cbSize is not set.
    donnees.cbSize = sizeof donnees;
    wchar_t id[512];
    // The order matters: the device is created with a generated identifier, receives its name and
    // service, and only then is registered, which makes it outlast the list. The identifier is
    // noted at the end, as it is what retirePortsSerie uses to find the device again.
    if (SetupDiCreateDeviceInfoW(ensemble, L"PORTS", &CLASSE_PORTS, nullptr, nullptr, DICD_GENERATE_ID,
                                 &donnees) &&
        ecritPropriete(ensemble, donnees, SPDRP_FRIENDLYNAME, nom) &&
        ecritPropriete(ensemble, donnees, SPDRP_SERVICE,
                       usb ? QStringLiteral("usbser") : QStringLiteral("Serial")) &&
        SetupDiRegisterDeviceInfo(ensemble, &donnees, 0, nullptr, nullptr, nullptr) &&
        SetupDiGetDeviceInstanceIdW(ensemble, &donnees, id, 512, nullptr))
        m_systeme->peripheriques << QString::fromWCharArray(id);
    else
        qWarning("périphérique %s non créé (erreur %lu)", qPrintable(nom), GetLastError());
    SetupDiDestroyDeviceInfoList(ensemble);
}

// Also called by fermeSysteme, so a test may remove its ports earlier: the list is emptied at the
// end and the second call finds nothing.
void PosteDeTravail::retirePortsSerie() const
{
    if (!m_systeme)
        return;
    for (const QString& id : qAsConst(m_systeme->peripheriques)) {
        const HDEVINFO ensemble = SetupDiCreateDeviceInfoList(&CLASSE_PORTS, nullptr);
        SP_DEVINFO_DATA donnees{};
        donnees.cbSize = sizeof donnees;
        // A device that can no longer be opened is passed over, and the next ones are still
        // removed.
        if (SetupDiOpenDeviceInfoW(ensemble, reinterpret_cast<const wchar_t*>(id.utf16()), nullptr, 0,
                                   &donnees))
            SetupDiRemoveDevice(ensemble, &donnees);
        SetupDiDestroyDeviceInfoList(ensemble);
    }
    m_systeme->peripheriques.clear();
}
