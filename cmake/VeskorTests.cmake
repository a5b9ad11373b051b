# Sous Wine, les DLL de Qt et celles de l'exécution de MinGW sont trouvées par WINEPATH (leurs
# répertoires Unix, vus par le lecteur Z: de Wine).
set(VESKOR_ENV_WINE)
if(WIN32)
  set(chemins)
  foreach(d ${VESKOR_KIT_QT}/bin ${VESKOR_MINGW_RUNTIME})
    list(APPEND chemins "Z:${d}")
  endforeach()
  string(REPLACE ";" "\\;" chemins "${chemins}")
  set(VESKOR_ENV_WINE "WINEPATH=${chemins}")
endif()

# veskor_ajoute_test(<nom> SOURCES <fichiers...> [LIBS <cibles...>] [RESOURCE_LOCK <verrous...>]
#                    [ENVIRONNEMENT <VAR=valeur...>] [DEPENDS <cibles...>] [TIMEOUT <s>] [LABELS <...>])
# Construit un exécutable QtTest et l'enregistre dans CTest. Les tests graphiques tournent hors écran.
# Avec EXECUTABLE <cible> au lieu de SOURCES, enregistre un autre passage d'un test déjà construit
# (un autre environnement, par exemple).
function(veskor_ajoute_test nom)
  cmake_parse_arguments(T "" "TIMEOUT;EXECUTABLE" "SOURCES;LIBS;RESOURCE_LOCK;ENVIRONNEMENT;DEPENDS;LABELS" ${ARGN})
  if(T_EXECUTABLE)
    set(cible ${T_EXECUTABLE})
  else()
    set(cible ${nom})
    add_executable(${nom} ${T_SOURCES})
    target_link_libraries(${nom} PRIVATE ${T_LIBS})
    veskor_avertissements(${nom})
    if(T_DEPENDS)
      add_dependencies(${nom} ${T_DEPENDS})
    endif()
  endif()
  # -silent : seuls les échecs et leur contexte ; relancer le test à la main pour tout voir.
  add_test(NAME ${nom} COMMAND ${cible} -silent)
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "VESKOR_CONSTRUCTION=${CMAKE_BINARY_DIR}"
    "VESKOR_SOURCES=${CMAKE_SOURCE_DIR}"
    ${VESKOR_ENV_WINE}
    ${T_ENVIRONNEMENT})
  set(timeout 300)
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  endif()
  set_tests_properties(${nom} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
  if(T_RESOURCE_LOCK)
    set_tests_properties(${nom} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_LABELS)
    set_tests_properties(${nom} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
