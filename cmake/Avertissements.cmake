# Avertissements communs à toutes les cibles du projet (pas aux en-têtes système).
set(VESKOR_AVERTISSEMENTS -Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wcast-align
    -Wno-missing-field-initializers)
if(VESKOR_WERROR)
  list(APPEND VESKOR_AVERTISSEMENTS -Werror)
endif()

function(veskor_avertissements cible)
  target_compile_options(${cible} PRIVATE ${VESKOR_AVERTISSEMENTS})
endfunction()
