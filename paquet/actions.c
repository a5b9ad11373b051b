/* Actions de l'installeur de Veskor : une DLL de la table Binary du paquet, jamais installée.
 *
 * La configuration du poste (veskor.ini, dans le dossier commun des données) :
 *   - PrepareConfiguration (immédiate, après CostFinalize) lit les propriétés publiques URL_MAJ,
 *     TELEPHONE, TEXTE et SERVEUR_ENVOI, les refuse quand une ligne d'ini ne peut pas les porter, et
 *     prépare les données des deux actions différées ; le téléphone du support de l'entrée de
 *     désinstallation (ARPHELPTELEPHONE) est celui du veskor.ini déjà là, sinon celui qui va l'être ;
 *   - EcritConfiguration (différée, après InstallFiles) écrit veskor.ini depuis l'exemple compilé dans
 *     cette DLL, avec les valeurs données, quand il n'y en a pas : un veskor.ini déjà là (celui du
 *     service d'assistance, ou d'une version précédente) n'est jamais remplacé. L'empreinte de ce qui
 *     a été écrit est gardée dans le registre ;
 *   - RetireConfiguration (différée, après RemoveFiles, désinstallation seule, pas pendant une mise à
 *     jour) retire veskor.ini quand il est tel que l'installation l'a écrit, et le garde quand il a
 *     changé ; puis le dossier de Veskor et le dossier ombrelis, chacun seulement s'il est vide (la
 *     suite partage ombrelis).
 * Une mise à jour retire l'ancienne version avant d'installer la nouvelle (RemoveExistingProducts).
 * Windows Installer le dit à l'ancienne par UPGRADINGPRODUCTCODE, que la condition de
 * RetireConfiguration lit ; Wine ne le lui dit pas : PrepareConfiguration de la nouvelle version note
 * aussi la mise à jour dans le registre (MISE_A_JOUR), RetireConfiguration de l'ancienne la lit, et
 * EcritConfiguration de la nouvelle l'efface.
 * L'entrée de désinstallation : CompleteEntree (différée, après PublishProduct) y met l'icône du
 * programme (DisplayIcon) et la taille installée (EstimatedSize, en Kio), que tous les installeurs
 * Windows n'y écrivent pas d'eux-mêmes.
 */
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define CLE_VESKOR L"SOFTWARE\\Veskor"
#define VALEUR_EMPREINTE L"empreinteConfiguration"
#define VALEUR_MISE_A_JOUR L"miseAJourVers"
#define NOM_CONFIGURATION L"veskor.ini"
#define TAILLE_MAX_CONFIGURATION (1024 * 1024)
#define NOMBRE_VALEURS 4

/* Les clés que les propriétés publiques remplissent, dans l'ordre des données des actions. */
static const wchar_t* const PROPRIETES[NOMBRE_VALEURS] = {L"URL_MAJ", L"TELEPHONE", L"TEXTE", L"SERVEUR_ENVOI"};
static const char* const SECTIONS[NOMBRE_VALEURS] = {"[MAJ]", "[SAV]", "[SAV]", "[SAV]"};
static const char* const CLES[NOMBRE_VALEURS] = {"url", "telephone", "texte", "serveurEnvoi"};

static HMODULE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD raison, LPVOID reserve)
{
    (void)reserve;
    if (raison == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

/* Un message à l'installeur : `genre` INSTALLMESSAGE_INFO va au journal (msiexec /l*v),
 * INSTALLMESSAGE_ERROR est dit à la personne qui installe (et au journal). */
static void message(MSIHANDLE session, INSTALLMESSAGE genre, const wchar_t* modele, const wchar_t* texte)
{
    MSIHANDLE enregistrement = MsiCreateRecord(1);
    if (!enregistrement)
        return;
    MsiRecordSetStringW(enregistrement, 0, modele);
    MsiRecordSetStringW(enregistrement, 1, texte);
    MsiProcessMessage(session, genre, enregistrement);
    MsiCloseHandle(enregistrement);
}

static void journal(MSIHANDLE session, const wchar_t* texte)
{
    message(session, INSTALLMESSAGE_INFO, L"Veskor : [1]", texte);
}

static void erreur(MSIHANDLE session, const wchar_t* texte)
{
    message(session, (INSTALLMESSAGE)(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), L"[1]", texte);
}

/* La valeur d'une propriété, allouée (à libérer) ; chaîne vide quand elle n'est pas définie. */
static wchar_t* propriete(MSIHANDLE session, const wchar_t* nom)
{
    DWORD taille = 0;
    wchar_t vide[1] = L"";
    if (MsiGetPropertyW(session, nom, vide, &taille) != ERROR_MORE_DATA && taille == 0)
        return _wcsdup(L"");
    ++taille;
    wchar_t* valeur = (wchar_t*)calloc(taille, sizeof(wchar_t));
    if (!valeur)
        return NULL;
    if (MsiGetPropertyW(session, nom, valeur, &taille) != ERROR_SUCCESS)
        valeur[0] = L'\0';
    return valeur;
}

static char* versUtf8(const wchar_t* texte)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, texte, -1, NULL, 0, NULL, NULL);
    if (n <= 0)
        return NULL;
    char* octets = (char*)malloc((size_t)n);
    if (octets)
        WideCharToMultiByte(CP_UTF8, 0, texte, -1, octets, n, NULL, NULL);
    return octets;
}

static wchar_t* depuisUtf8(const char* octets, int longueur)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, octets, longueur, NULL, 0);
    wchar_t* texte = (wchar_t*)calloc((size_t)n + 1, sizeof(wchar_t));
    if (texte && n > 0)
        MultiByteToWideChar(CP_UTF8, 0, octets, longueur, texte, n);
    return texte;
}

/* FNV-1a sur 64 bits : seulement pour savoir si le fichier a changé depuis son écriture. */
static unsigned long long empreinte(const char* octets, size_t longueur)
{
    unsigned long long h = 14695981039346656037ULL;
    for (size_t i = 0; i < longueur; ++i) {
        h ^= (unsigned char)octets[i];
        h *= 1099511628211ULL;
    }
    return h;
}

/* Le contenu d'un fichier (au plus TAILLE_MAX_CONFIGURATION octets) ; NULL quand il ne se lit pas. */
static char* litFichier(const wchar_t* chemin, size_t* longueur)
{
    HANDLE f = CreateFileW(chemin, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return NULL;
    LARGE_INTEGER taille;
    char* octets = NULL;
    if (GetFileSizeEx(f, &taille) && taille.QuadPart <= TAILLE_MAX_CONFIGURATION) {
        octets = (char*)malloc((size_t)taille.QuadPart + 1);
        DWORD lus = 0;
        if (octets && ReadFile(f, octets, (DWORD)taille.QuadPart, &lus, NULL) && lus == (DWORD)taille.QuadPart) {
            octets[lus] = '\0';
            *longueur = lus;
        } else {
            free(octets);
            octets = NULL;
        }
    }
    CloseHandle(f);
    return octets;
}

static wchar_t* cheminConfiguration(const wchar_t* dossier)
{
    size_t n = wcslen(dossier);
    wchar_t* chemin = (wchar_t*)calloc(n + 2 + wcslen(NOM_CONFIGURATION), sizeof(wchar_t));
    if (!chemin)
        return NULL;
    wcscpy(chemin, dossier);
    if (n > 0 && chemin[n - 1] != L'\\')
        wcscat(chemin, L"\\");
    wcscat(chemin, NOM_CONFIGURATION);
    return chemin;
}

static int debutSansCasse(const char* ligne, size_t longueur, const char* prefixe)
{
    size_t n = strlen(prefixe);
    return longueur >= n && _strnicmp(ligne, prefixe, n) == 0;
}

/* La valeur de `cle` dans `section` d'un texte d'ini (UTF-8), allouée ; NULL quand elle n'y est pas. */
static char* valeurIni(const char* texte, const char* section, const char* cle)
{
    const char* p = texte;
    int dedans = 0;
    size_t n = strlen(cle);
    while (*p) {
        const char* fin = strchr(p, '\n');
        size_t longueur = fin ? (size_t)(fin - p) : strlen(p);
        size_t utile = longueur;
        if (utile > 0 && p[utile - 1] == '\r')
            --utile;
        if (utile > 0 && p[0] == '[')
            dedans = debutSansCasse(p, utile, section);
        else if (dedans && utile > n && _strnicmp(p, cle, n) == 0 && p[n] == '=') {
            char* valeur = (char*)malloc(utile - n);
            if (valeur) {
                memcpy(valeur, p + n + 1, utile - n - 1);
                valeur[utile - n - 1] = '\0';
            }
            return valeur;
        }
        if (!fin)
            break;
        p = fin + 1;
    }
    return NULL;
}

/* L'exemple de veskor.ini, compilé dans cette DLL (ressource RCDATA 1). */
static const char* exemple(size_t* longueur)
{
    HRSRC ressource = FindResourceW(g_module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!ressource)
        return NULL;
    HGLOBAL donnees = LoadResource(g_module, ressource);
    *longueur = SizeofResource(g_module, ressource);
    return donnees ? (const char*)LockResource(donnees) : NULL;
}

/* L'exemple, chaque valeur donnée non vide à la place de celle de l'exemple, en fins de ligne CR LF. */
static char* composeConfiguration(char* const valeurs[NOMBRE_VALEURS], size_t* longueur)
{
    size_t tailleExemple = 0;
    const char* texte = exemple(&tailleExemple);
    if (!texte)
        return NULL;
    size_t capacite = tailleExemple * 2 + 16;
    for (int i = 0; i < NOMBRE_VALEURS; ++i)
        capacite += strlen(valeurs[i]) + 2;
    char* sortie = (char*)malloc(capacite);
    if (!sortie)
        return NULL;
    size_t o = 0;
    const char* section = "";
    const char* p = texte;
    const char* finTexte = texte + tailleExemple;
    while (p < finTexte) {
        const char* fin = memchr(p, '\n', (size_t)(finTexte - p));
        size_t longueurLigne = fin ? (size_t)(fin - p) : (size_t)(finTexte - p);
        if (longueurLigne > 0 && p[longueurLigne - 1] == '\r')
            --longueurLigne;
        int remplacee = 0;
        if (longueurLigne > 0 && p[0] == '[') {
            section = "";
            for (int i = 0; i < NOMBRE_VALEURS; ++i)
                if (debutSansCasse(p, longueurLigne, SECTIONS[i]))
                    section = SECTIONS[i];
        } else {
            for (int i = 0; i < NOMBRE_VALEURS && !remplacee; ++i) {
                size_t n = strlen(CLES[i]);
                if (strcmp(section, SECTIONS[i]) == 0 && valeurs[i][0] && longueurLigne > n &&
                    strncmp(p, CLES[i], n) == 0 && p[n] == '=') {
                    memcpy(sortie + o, CLES[i], n);
                    o += n;
                    sortie[o++] = '=';
                    memcpy(sortie + o, valeurs[i], strlen(valeurs[i]));
                    o += strlen(valeurs[i]);
                    remplacee = 1;
                }
            }
        }
        if (!remplacee) {
            memcpy(sortie + o, p, longueurLigne);
            o += longueurLigne;
        }
        if (fin) {
            sortie[o++] = '\r';
            sortie[o++] = '\n';
        }
        p = fin ? fin + 1 : finTexte;
    }
    *longueur = o;
    return sortie;
}

static HKEY ouvreCle(REGSAM acces, int creer)
{
    HKEY cle = NULL;
    LONG r = creer ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, CLE_VESKOR, 0, NULL, 0, acces | KEY_WOW64_32KEY, NULL, &cle, NULL)
                   : RegOpenKeyExW(HKEY_LOCAL_MACHINE, CLE_VESKOR, 0, acces | KEY_WOW64_32KEY, &cle);
    return r == ERROR_SUCCESS ? cle : NULL;
}

/* Les données d'une action différée, séparées par « ; » ; `morceaux` reçoit les débuts. Le dernier
 * morceau (le dossier) prend tout le reste. */
static int decoupe(wchar_t* donnees, wchar_t** morceaux, int nombre)
{
    int n = 0;
    wchar_t* p = donnees;
    while (n < nombre - 1) {
        wchar_t* s = wcschr(p, L';');
        if (!s)
            return 0;
        *s = L'\0';
        morceaux[n++] = p;
        p = s + 1;
    }
    morceaux[n++] = p;
    return n == nombre;
}

/* Taille en octets des fichiers de `dossier` et de ses sous-dossiers (sans suivre de point de jonction). */
static unsigned long long tailleDossier(const wchar_t* dossier, int profondeur)
{
    unsigned long long total = 0;
    size_t n = wcslen(dossier);
    wchar_t* motif = (wchar_t*)calloc(n + 3, sizeof(wchar_t));
    if (!motif || profondeur > 16) {
        free(motif);
        return 0;
    }
    wcscpy(motif, dossier);
    wcscat(motif, L"\\*");
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(motif, &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(f.cFileName, L".") == 0 || wcscmp(f.cFileName, L"..") == 0 ||
                (f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                wchar_t* sous = (wchar_t*)calloc(n + wcslen(f.cFileName) + 2, sizeof(wchar_t));
                if (sous) {
                    wcscpy(sous, dossier);
                    wcscat(sous, L"\\");
                    wcscat(sous, f.cFileName);
                    total += tailleDossier(sous, profondeur + 1);
                    free(sous);
                }
            } else {
                total += ((unsigned long long)f.nFileSizeHigh << 32) | f.nFileSizeLow;
            }
        } while (FindNextFileW(h, &f));
        FindClose(h);
    }
    free(motif);
    return total;
}

__declspec(dllexport) UINT __stdcall CompleteEntree(MSIHANDLE session)
{
    wchar_t* donnees = propriete(session, L"CustomActionData");
    wchar_t* morceaux[2];
    if (!donnees || !decoupe(donnees, morceaux, 2)) {
        free(donnees);
        return ERROR_SUCCESS;
    }
    /* morceaux : le code du produit, le dossier d'installation (terminé par « \ »). */
    wchar_t* dossier = morceaux[1];
    size_t n = wcslen(dossier);
    if (n > 0 && dossier[n - 1] == L'\\')
        dossier[--n] = L'\0';
    wchar_t chemin[512];
    _snwprintf(chemin, 512, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%ls", morceaux[0]);
    chemin[511] = L'\0';
    HKEY cle = NULL;
    /* L'entrée d'un paquet est dans la vue native du registre, 64 bits sur un Windows 64 bits. */
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, chemin, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &cle) != ERROR_SUCCESS &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, chemin, 0, KEY_SET_VALUE, &cle) != ERROR_SUCCESS) {
        journal(session, L"entrée de désinstallation introuvable");
        free(donnees);
        return ERROR_SUCCESS;
    }
    wchar_t icone[600];
    _snwprintf(icone, 600, L"%ls\\veskor.exe,0", dossier);
    icone[599] = L'\0';
    RegSetValueExW(cle, L"DisplayIcon", 0, REG_SZ, (const BYTE*)icone, (DWORD)((wcslen(icone) + 1) * sizeof(wchar_t)));
    DWORD kio = (DWORD)((tailleDossier(dossier, 0) + 1023) / 1024);
    RegSetValueExW(cle, L"EstimatedSize", 0, REG_DWORD, (const BYTE*)&kio, sizeof kio);
    RegCloseKey(cle);
    journal(session, L"entrée de désinstallation complétée");
    free(donnees);
    return ERROR_SUCCESS;
}

/* Les données d'une action différée : « code du produit;chemin ». */
static void donneesDuProduit(MSIHANDLE session, const wchar_t* action, const wchar_t* code, const wchar_t* chemin)
{
    size_t t = (code ? wcslen(code) : 0) + wcslen(chemin) + 2;
    wchar_t* donnees = code ? (wchar_t*)calloc(t, sizeof(wchar_t)) : NULL;
    if (donnees) {
        _snwprintf(donnees, t, L"%ls;%ls", code, chemin);
        donnees[t - 1] = L'\0';
        MsiSetPropertyW(session, action, donnees);
    }
    free(donnees);
}

__declspec(dllexport) UINT __stdcall PrepareConfiguration(MSIHANDLE session)
{
    UINT resultat = ERROR_SUCCESS;
    wchar_t* valeurs[NOMBRE_VALEURS] = {0};
    wchar_t* dossier = propriete(session, L"DONNEESVESKOR");
    wchar_t* installation = propriete(session, L"INSTALLDIR");
    wchar_t* donnees = NULL;
    char* texte = NULL;
    char* telephone = NULL;
    wchar_t* chemin = NULL;
    if (!dossier || !installation) {
        resultat = ERROR_INSTALL_FAILURE;
        goto fin;
    }
    size_t taille = wcslen(dossier) + 8;
    for (int i = 0; i < NOMBRE_VALEURS; ++i) {
        valeurs[i] = propriete(session, PROPRIETES[i]);
        if (!valeurs[i]) {
            resultat = ERROR_INSTALL_FAILURE;
            goto fin;
        }
        /* Une valeur de veskor.ini tient sur une ligne, et une ligne qui porte « ; » est un commentaire. */
        if (wcspbrk(valeurs[i], L";\r\n")) {
            wchar_t message[160];
            _snwprintf(message, 160,
                       L"La valeur de %ls ne peut contenir ni « ; » ni retour à la ligne : "
                       L"veskor.ini ne la lirait pas.",
                       PROPRIETES[i]);
            message[159] = L'\0';
            erreur(session, message);
            resultat = ERROR_INSTALL_FAILURE;
            goto fin;
        }
        taille += wcslen(valeurs[i]) + 1;
    }
    donnees = (wchar_t*)calloc(taille, sizeof(wchar_t));
    if (!donnees) {
        resultat = ERROR_INSTALL_FAILURE;
        goto fin;
    }
    for (int i = 0; i < NOMBRE_VALEURS; ++i) {
        wcscat(donnees, valeurs[i]);
        wcscat(donnees, L";");
    }
    wcscat(donnees, dossier);
    MsiSetPropertyW(session, L"EcritConfiguration", donnees);
    {
        wchar_t* code = propriete(session, L"ProductCode");
        donneesDuProduit(session, L"RetireConfiguration", code, dossier);
        donneesDuProduit(session, L"CompleteEntree", code, installation);
        /* Une version plus ancienne est installée, et va être retirée par celle-ci. */
        wchar_t* ancienne = propriete(session, L"WIX_UPGRADE_DETECTED");
        wchar_t* retirer = propriete(session, L"REMOVE");
        if (code && ancienne && ancienne[0] && !(retirer && _wcsicmp(retirer, L"ALL") == 0)) {
            HKEY cle = ouvreCle(KEY_SET_VALUE, 1);
            if (cle) {
                RegSetValueExW(cle, VALEUR_MISE_A_JOUR, 0, REG_SZ, (const BYTE*)code,
                               (DWORD)((wcslen(code) + 1) * sizeof(wchar_t)));
                RegCloseKey(cle);
            }
        }
        free(ancienne);
        free(retirer);
        free(code);
    }
    MsiSetPropertyW(session, L"ARPINSTALLLOCATION", installation);

    /* Le téléphone du support : celui du veskor.ini déjà là, sinon celui que l'installation y mettra. */
    chemin = cheminConfiguration(dossier);
    size_t longueur = 0;
    texte = chemin ? litFichier(chemin, &longueur) : NULL;
    telephone = texte ? valeurIni(texte, "[SAV]", "telephone") : NULL;
    if (telephone && telephone[0]) {
        wchar_t* large = depuisUtf8(telephone, -1);
        if (large)
            MsiSetPropertyW(session, L"ARPHELPTELEPHONE", large);
        free(large);
    } else if (valeurs[1][0]) {
        MsiSetPropertyW(session, L"ARPHELPTELEPHONE", valeurs[1]);
    } else {
        size_t tailleExemple = 0;
        const char* brut = exemple(&tailleExemple);
        char* copie = brut ? (char*)malloc(tailleExemple + 1) : NULL;
        if (copie) {
            memcpy(copie, brut, tailleExemple);
            copie[tailleExemple] = '\0';
            char* defaut = valeurIni(copie, "[SAV]", "telephone");
            wchar_t* large = defaut ? depuisUtf8(defaut, -1) : NULL;
            if (large)
                MsiSetPropertyW(session, L"ARPHELPTELEPHONE", large);
            free(large);
            free(defaut);
            free(copie);
        }
    }
fin:
    for (int i = 0; i < NOMBRE_VALEURS; ++i)
        free(valeurs[i]);
    free(dossier);
    free(installation);
    free(donnees);
    free(texte);
    free(telephone);
    free(chemin);
    return resultat;
}

__declspec(dllexport) UINT __stdcall EcritConfiguration(MSIHANDLE session)
{
    UINT resultat = ERROR_INSTALL_FAILURE;
    wchar_t* donnees = propriete(session, L"CustomActionData");
    wchar_t* morceaux[NOMBRE_VALEURS + 1];
    char* valeurs[NOMBRE_VALEURS] = {0};
    char* texte = NULL;
    wchar_t* chemin = NULL;
    HANDLE f = INVALID_HANDLE_VALUE;
    if (!donnees || !decoupe(donnees, morceaux, NOMBRE_VALEURS + 1)) {
        journal(session, L"données de l'action illisibles");
        goto fin;
    }
    {
        /* La mise à jour en cours, s'il y en a une, est passée : l'ancienne version est retirée. */
        HKEY marque = ouvreCle(KEY_SET_VALUE, 0);
        if (marque) {
            RegDeleteValueW(marque, VALEUR_MISE_A_JOUR);
            RegCloseKey(marque);
        }
    }
    for (int i = 0; i < NOMBRE_VALEURS; ++i)
        if (!(valeurs[i] = versUtf8(morceaux[i])))
            goto fin;
    chemin = cheminConfiguration(morceaux[NOMBRE_VALEURS]);
    size_t longueur = 0;
    texte = chemin ? composeConfiguration(valeurs, &longueur) : NULL;
    if (!texte) {
        journal(session, L"exemple de veskor.ini introuvable dans l'action");
        goto fin;
    }
    CreateDirectoryW(morceaux[NOMBRE_VALEURS], NULL);
    /* CREATE_NEW : un veskor.ini déjà là, même posé entre-temps, n'est jamais remplacé. */
    f = CreateFileW(chemin, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS) {
            journal(session, L"veskor.ini déjà présent, gardé tel quel");
            resultat = ERROR_SUCCESS;
        } else {
            journal(session, L"veskor.ini ne peut pas être créé");
        }
        goto fin;
    }
    DWORD ecrits = 0;
    if (!WriteFile(f, texte, (DWORD)longueur, &ecrits, NULL) || ecrits != longueur) {
        CloseHandle(f);
        f = INVALID_HANDLE_VALUE;
        DeleteFileW(chemin);
        journal(session, L"veskor.ini n'a pas pu être écrit");
        goto fin;
    }
    HKEY cle = ouvreCle(KEY_SET_VALUE, 1);
    if (cle) {
        wchar_t hexa[17];
        _snwprintf(hexa, 17, L"%016llx", empreinte(texte, longueur));
        hexa[16] = L'\0';
        RegSetValueExW(cle, VALEUR_EMPREINTE, 0, REG_SZ, (const BYTE*)hexa, (DWORD)(sizeof hexa));
        RegCloseKey(cle);
    }
    journal(session, L"veskor.ini écrit");
    resultat = ERROR_SUCCESS;
fin:
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    for (int i = 0; i < NOMBRE_VALEURS; ++i)
        free(valeurs[i]);
    free(donnees);
    free(texte);
    free(chemin);
    return resultat;
}

/* Retire le dossier s'il est vide ; rend le dossier parent (alloué), ou NULL. */
static wchar_t* retireDossierVide(const wchar_t* dossier)
{
    size_t n = wcslen(dossier);
    wchar_t* d = (wchar_t*)calloc(n + 1, sizeof(wchar_t));
    if (!d)
        return NULL;
    wcscpy(d, dossier);
    while (n > 0 && d[n - 1] == L'\\')
        d[--n] = L'\0';
    RemoveDirectoryW(d);
    wchar_t* separateur = wcsrchr(d, L'\\');
    if (!separateur) {
        free(d);
        return NULL;
    }
    *separateur = L'\0';
    return d;
}

__declspec(dllexport) UINT __stdcall RetireConfiguration(MSIHANDLE session)
{
    wchar_t* donnees = propriete(session, L"CustomActionData");
    wchar_t* morceaux[2];
    if (!donnees || !decoupe(donnees, morceaux, 2) || !morceaux[1][0]) {
        free(donnees);
        return ERROR_SUCCESS;
    }
    const wchar_t* produit = morceaux[0];
    const wchar_t* dossier = morceaux[1];
    wchar_t attendue[17] = L"";
    wchar_t nouvelle[64] = L"";
    HKEY cle = ouvreCle(KEY_QUERY_VALUE | KEY_SET_VALUE, 0);
    if (cle) {
        DWORD type = 0, taille = sizeof nouvelle - sizeof(wchar_t);
        if (RegQueryValueExW(cle, VALEUR_MISE_A_JOUR, NULL, &type, (BYTE*)nouvelle, &taille) != ERROR_SUCCESS ||
            type != REG_SZ)
            nouvelle[0] = L'\0';
        nouvelle[63] = L'\0';
        if (nouvelle[0] && _wcsicmp(nouvelle, produit) != 0) {
            /* Retirée par une version plus récente : la configuration est à elle. */
            RegCloseKey(cle);
            journal(session, L"mise à jour en cours : veskor.ini gardé");
            free(donnees);
            return ERROR_SUCCESS;
        }
        type = 0;
        taille = sizeof attendue;
        if (RegQueryValueExW(cle, VALEUR_EMPREINTE, NULL, &type, (BYTE*)attendue, &taille) != ERROR_SUCCESS ||
            type != REG_SZ)
            attendue[0] = L'\0';
        attendue[16] = L'\0';
        RegDeleteValueW(cle, VALEUR_EMPREINTE);
        RegDeleteValueW(cle, VALEUR_MISE_A_JOUR);
        RegCloseKey(cle);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CLE_VESKOR, KEY_WOW64_32KEY, 0);
    }
    wchar_t* chemin = cheminConfiguration(dossier);
    if (chemin) {
        size_t longueur = 0;
        char* texte = litFichier(chemin, &longueur);
        if (texte) {
            wchar_t hexa[17];
            _snwprintf(hexa, 17, L"%016llx", empreinte(texte, longueur));
            hexa[16] = L'\0';
            if (attendue[0] && wcscmp(hexa, attendue) == 0) {
                DeleteFileW(chemin);
                journal(session, L"veskor.ini retiré : tel que l'installation l'avait écrit");
            } else {
                journal(session, L"veskor.ini gardé : il a changé depuis l'installation");
            }
            free(texte);
        }
        free(chemin);
    }
    /* Le dossier de Veskor, puis ombrelis, chacun seulement s'il est vide. */
    wchar_t* parent = retireDossierVide(dossier);
    if (parent) {
        free(retireDossierVide(parent));
        free(parent);
    }
    free(donnees);
    /* Une désinstallation ne s'arrête jamais pour la configuration. */
    return ERROR_SUCCESS;
}
