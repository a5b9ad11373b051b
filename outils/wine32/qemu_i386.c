/* Chargé (LD_PRELOAD) dans les processus 32 bits de Wine quand ils passent par qemu-i386, sur un noyau
 * qui n'exécute pas de code 32 bits. Il corrige deux défauts de qemu 7 (mode utilisateur) :
 *
 * 1. qemu ne connaît pas MAP_FIXED_NOREPLACE et place la projection ailleurs : Wine, qui réserve son
 *    espace d'adresses par ce drapeau, découperait alors chaque zone jusqu'à 64 Kio et mettrait des
 *    minutes à démarrer. Ici, le drapeau devient MAP_FIXED après vérification que la zone est libre dans
 *    /proc/self/maps (qemu y montre l'espace de l'invité), et EEXIST sinon, comme le fait le noyau.
 *
 * 2. qemu n'a qu'une table GDT pour tout le processus : les trois entrées TLS que set_thread_area
 *    remplit y sont communes à tous les fils, quand le noyau les tient par fil. Tant qu'un fil ne
 *    recharge pas %fs ou %gs, il garde la base qu'il a chargée ; mais chaque retour de signal les
 *    recharge (et Wine les recharge à l'entrée de ses gestionnaires et à la reprise d'un contexte) : le
 *    fil reçoit alors la base du dernier fil qui a écrit l'entrée. Wine y lit le TEB d'un autre fil, donc
 *    ses tubes vers wineserver : il vole la réponse d'un autre fil et attend la sienne sans fin (un appel
 *    asynchrone au pilote nsiproxy, complété par un SIGUSR1, suffit : GetAdaptersAddresses ne rend plus
 *    la main). glibc, elle, y lit la TLS d'un autre fil (errno, caches de malloc, propriétaire des
 *    verrous). La LDT, elle, est commune au processus chez qemu comme dans le noyau ; d'où :
 *    - le TEB de Wine (%fs) passe par la LDT : Wine s'y replie quand set_thread_area lui refuse une
 *      entrée, et le sélecteur de la GDT que wine-preloader laisse dans %fs est effacé au chargement ;
 *    - %gs de glibc devient, dans chaque fil, un alias de la LDT vers sa propre TLS, créé au démarrage
 *      du fil et rendu à sa fin. glibc lit le numéro de l'entrée TLS dans %gs quand elle crée un fil :
 *      pthread_create lui rend le temps de l'appel le sélecteur de la GDT, signaux bloqués. */
#define _GNU_SOURCE
#include <asm/ldt.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/types.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif
#define ERREUR_EXISTE 17 /* EEXIST */
#define ERREUR_NON_GERE 38 /* ENOSYS */

extern int* __errno_location(void);

static int zone_libre(uintptr_t debut, uintptr_t fin)
{
    FILE* f = fopen("/proc/self/maps", "re");
    if (!f)
        return 0;
    char ligne[512];
    int libre = 1;
    while (fgets(ligne, sizeof ligne, f)) {
        unsigned long long a, b;
        if (sscanf(ligne, "%llx-%llx", &a, &b) == 2 && a < fin && b > debut) {
            libre = 0;
            break;
        }
    }
    fclose(f);
    return libre;
}

static int traduit(void* adresse, size_t longueur, int* drapeaux)
{
    if (!(*drapeaux & MAP_FIXED_NOREPLACE))
        return 1;
    *drapeaux &= ~MAP_FIXED_NOREPLACE;
    const uintptr_t debut = (uintptr_t)adresse;
    if (debut + longueur < debut || !zone_libre(debut, debut + longueur)) {
        *__errno_location() = ERREUR_EXISTE;
        return 0;
    }
    *drapeaux |= MAP_FIXED;
    return 1;
}

void* mmap(void* adresse, size_t longueur, int protection, int drapeaux, int fd, off_t decalage)
{
    static void* (*suivant)(void*, size_t, int, int, int, off_t);
    if (!suivant)
        suivant = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
    if (!traduit(adresse, longueur, &drapeaux))
        return MAP_FAILED;
    return suivant(adresse, longueur, protection, drapeaux, fd, decalage);
}

void* mmap64(void* adresse, size_t longueur, int protection, int drapeaux, int fd, off64_t decalage)
{
    static void* (*suivant)(void*, size_t, int, int, int, off64_t);
    if (!suivant)
        suivant = (void* (*)(void*, size_t, int, int, int, off64_t))dlsym(RTLD_NEXT, "mmap64");
    if (!traduit(adresse, longueur, &drapeaux))
        return MAP_FAILED;
    return suivant(adresse, longueur, protection, drapeaux, fd, decalage);
}

/* ------------------------------------------------------------------ sélecteurs par fil */

#define APPEL_MODIFY_LDT 123
#define APPEL_RT_SIGPROCMASK 175
#define APPEL_SET_THREAD_AREA 243

/* Entrées de la LDT prises pour les alias de %gs : sous 512, où Wine ne place rien quand %gs est dans la
 * LDT à son démarrage (il commence alors ses propres entrées à 512). */
#define ALIAS_PREMIER 32
#define ALIAS_NOMBRE 480

/* Appel système direct, sans glibc : le code qui rétablit %gs ne peut pas se servir de sa TLS. */
static long appel(long numero, long a, long b, long c, long d)
{
    long resultat;
    __asm__ volatile("xchg %%ebx, %%edi\n\tint $0x80\n\txchg %%edi, %%ebx"
                     : "=a"(resultat)
                     : "0"(numero), "D"(a), "c"(b), "d"(c), "S"(d)
                     : "memory");
    return resultat;
}

static unsigned short lit_gs(void)
{
    unsigned short s;
    __asm__ volatile("movw %%gs, %0" : "=r"(s));
    return s;
}

static unsigned short lit_fs(void)
{
    unsigned short s;
    __asm__ volatile("movw %%fs, %0" : "=r"(s));
    return s;
}

static void charge_gs(unsigned short s)
{
    __asm__ volatile("movw %0, %%gs" ::"r"(s) : "memory");
}

static void charge_fs(unsigned short s)
{
    __asm__ volatile("movw %0, %%fs" ::"r"(s) : "memory");
}

/* La base de la TLS de glibc : le premier mot du bloc de contrôle du fil pointe sur lui-même. */
static uintptr_t base_gs(void)
{
    uintptr_t base;
    __asm__ volatile("movl %%gs:0, %0" : "=r"(base));
    return base;
}

static void descripteur(struct user_desc* d, unsigned entree, uintptr_t base)
{
    /* Les attributs que glibc donne à son entrée TLS : données, 32 bits, limite de 4 Gio. */
    __builtin_memset(d, 0, sizeof *d);
    d->entry_number = entree;
    d->base_addr = (unsigned)base;
    d->limit = 0xfffff;
    d->seg_32bit = 1;
    d->limit_in_pages = 1;
    d->useable = 1;
}

static int actif;                   /* %gs de glibc est dans la GDT au chargement */
static unsigned short selecteur_gdt; /* ce sélecteur-là */

/* Les alias libres, en file : une entrée rendue n'est reprise qu'après toutes les autres, bien après
 * la fin du fil qui la tenait encore pendant sa sortie. */
static int file_alias[ALIAS_NOMBRE];
static unsigned tete, queue; /* sous verrou */
static volatile int verrou_alias;

static void verrouille(volatile int* v)
{
    while (__atomic_exchange_n(v, 1, __ATOMIC_ACQUIRE))
        while (__atomic_load_n(v, __ATOMIC_RELAXED))
            __builtin_ia32_pause();
}

static void deverrouille(volatile int* v)
{
    __atomic_store_n(v, 0, __ATOMIC_RELEASE);
}

static int prend_alias(void)
{
    int entree = -1;
    verrouille(&verrou_alias);
    if (tete != queue) {
        entree = file_alias[tete % ALIAS_NOMBRE];
        ++tete;
    }
    deverrouille(&verrou_alias);
    return entree;
}

static void rend_alias(int entree)
{
    verrouille(&verrou_alias);
    file_alias[queue % ALIAS_NOMBRE] = entree;
    ++queue;
    deverrouille(&verrou_alias);
}

/* Passe le fil courant sur un alias de la LDT vers sa propre TLS ; rend l'entrée prise, ou -1. */
static int alias_du_fil(void)
{
    const uintptr_t base = base_gs();
    const int entree = prend_alias();
    if (entree < 0)
        return -1;
    struct user_desc d;
    descripteur(&d, (unsigned)entree, base);
    if (appel(APPEL_MODIFY_LDT, 0x11, (long)&d, sizeof d, 0) != 0) {
        rend_alias(entree);
        return -1;
    }
    charge_gs((unsigned short)((entree << 3) | 7));
    return entree;
}

static pthread_key_t cle_alias;

static void fin_du_fil(void* valeur)
{
    rend_alias((int)(intptr_t)valeur - 1);
}

static void __attribute__((constructor)) initialise(void)
{
    const unsigned short gs = lit_gs();
    /* Un %gs hors de la GDT (TI à 1) ou nul : rien de la GDT n'est en jeu. */
    if (gs == 0 || (gs & 4))
        return;
    for (int i = 0; i < ALIAS_NOMBRE; ++i)
        file_alias[i] = ALIAS_PREMIER + i;
    queue = ALIAS_NOMBRE;
    if (pthread_key_create(&cle_alias, fin_du_fil) != 0)
        return;
    selecteur_gdt = gs;
    actif = 1;
    /* wine-preloader laisse dans %fs une entrée de la GDT, que Wine reprendrait pour ses TEB. */
    const unsigned short fs = lit_fs();
    if (fs != 0 && !(fs & 4))
        charge_fs(0);
    const int entree = alias_du_fil();
    if (entree >= 0)
        pthread_setspecific(cle_alias, (void*)(intptr_t)(entree + 1));
}

/* Wine demande une entrée TLS de la GDT pour ses TEB par syscall(SYS_set_thread_area) avec un numéro
 * d'entrée -1 : refusée, il les place dans la LDT. glibc n'appelle jamais syscall() pour cela. */
long syscall(long numero, ...)
{
    static long (*suivant)(long, ...);
    if (!suivant)
        suivant = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    va_list liste;
    va_start(liste, numero);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(liste, long);
    va_end(liste);
    if (actif && numero == APPEL_SET_THREAD_AREA && a[0] &&
        ((const struct user_desc*)a[0])->entry_number == (unsigned)-1) {
        *__errno_location() = ERREUR_NON_GERE;
        return -1;
    }
    return suivant(numero, a[0], a[1], a[2], a[3], a[4], a[5]);
}

struct depart {
    void* (*fonction)(void*);
    void* argument;
};

static void* demarre(void* p)
{
    struct depart d = *(struct depart*)p;
    free(p);
    const int entree = alias_du_fil();
    if (entree >= 0)
        pthread_setspecific(cle_alias, (void*)(intptr_t)(entree + 1));
    return d.fonction(d.argument);
}

static volatile int verrou_creation;

int pthread_create(pthread_t* fil, const pthread_attr_t* attributs, void* (*fonction)(void*), void* argument)
{
    static int (*suivant)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    if (!suivant)
        suivant = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT,
                                                                                            "pthread_create");
    if (!actif)
        return suivant(fil, attributs, fonction, argument);
    struct depart* d = malloc(sizeof *d);
    if (!d)
        return 11; /* EAGAIN */
    d->fonction = fonction;
    d->argument = argument;

    /* Le temps de l'appel, %gs est le sélecteur de la GDT, chargé avec la base de ce fil (vérifiée :
     * un autre fil peut réécrire l'entrée entre l'écriture et le chargement) ; aucun signal ne doit le
     * recharger entre-temps. */
    unsigned long long tous = ~0ull, avant = 0;
    appel(APPEL_RT_SIGPROCMASK, SIG_BLOCK, (long)&tous, (long)&avant, sizeof tous);
    const unsigned short courant = lit_gs();
    int resultat;
    if (courant != selecteur_gdt) {
        const uintptr_t base = base_gs();
        verrouille(&verrou_creation);
        struct user_desc desc;
        do {
            descripteur(&desc, selecteur_gdt >> 3, base);
            appel(APPEL_SET_THREAD_AREA, (long)&desc, 0, 0, 0);
            charge_gs(selecteur_gdt);
        } while (base_gs() != base);
        resultat = suivant(fil, attributs, demarre, d);
        charge_gs(courant);
        deverrouille(&verrou_creation);
    } else {
        resultat = suivant(fil, attributs, demarre, d);
    }
    appel(APPEL_RT_SIGPROCMASK, SIG_SETMASK, (long)&avant, 0, sizeof avant);
    if (resultat != 0)
        free(d);
    return resultat;
}
