/* Chargé (LD_PRELOAD) dans les processus 32 bits de Wine quand ils tournent sous qemu-i386, sur un
 * noyau qui n'exécute pas de code 32 bits. qemu 7 ne connaît pas MAP_FIXED_NOREPLACE et place la
 * projection ailleurs : Wine, qui réserve son espace d'adresses par ce drapeau, découperait alors
 * chaque zone jusqu'à 64 Kio et mettrait des minutes à démarrer. Ici, le drapeau devient MAP_FIXED
 * après vérification que la zone est libre dans /proc/self/maps (qemu y montre l'espace de
 * l'invité), et EEXIST sinon, comme le fait le noyau. Sans le drapeau, rien ne change. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/types.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif
#define ERREUR_EXISTE 17 /* EEXIST */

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
