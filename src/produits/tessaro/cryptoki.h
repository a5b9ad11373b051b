// L'en-tête pkcs11.h standard de la plateforme : celui de p11-kit sous Linux, dans la disposition
// native ; sous Windows, l'alignement sur 1 octet que la norme impose aux modules.
// À inclure après les en-têtes Qt : les macros de compatibilité de p11-kit renomment des mots
// ordinaires ; celles qui ne servent pas ici sont retirées aussitôt.
#pragma once

#include "conventions.h"

VESKOR_PKCS11_DEBUT
#include <p11-kit/pkcs11.h>
VESKOR_PKCS11_FIN

#undef value
#undef value_len
#undef count
#undef parameter
#undef parameter_len
#undef params
#undef reserved
#undef slot_id
#undef session_count
#undef counter_bits
