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
# Le lecteur par lequel les programmes des tests voient un chemin de l'hôte : Z: sous Wine.
set(VESKOR_LECTEUR_HOTE)
if(WIN32)
  set(VESKOR_LECTEUR_HOTE "Z:")
endif()
# Les tests du moteur et des fenêtres lancés sous Wine (liste de tests/CMakeLists.txt) : le préfixe de
# la construction, le winscard.dll de remplacement, les chemins de la construction et des sources vus
# par le lecteur Z:, la plateforme hors écran.
# Chacun écrit dans le registre et les répertoires de ce préfixe : un seul à la fois.
set(VESKOR_TESTS_SOUS_WINE)

# veskor_ajoute_test(<nom> SOURCES <fichiers...> [LIBS <cibles...>] [RESOURCE_LOCK <verrous...>]
#                    [ENVIRONNEMENT <VAR=valeur...>] [DEPENDS <cibles...>] [TIMEOUT <s>] [LABELS <...>])
# Construit un exécutable QtTest et l'enregistre dans CTest. Les tests graphiques tournent hors écran.
# Avec EXECUTABLE <cible> au lieu de SOURCES, enregistre un autre passage d'un test déjà construit
# (un autre environnement, par exemple).
function(veskor_ajoute_test nom)
  cmake_parse_arguments(T "" "TIMEOUT;EXECUTABLE" "SOURCES;LIBS;RESOURCE_LOCK;ENVIRONNEMENT;DEPENDS;LABELS" ${ARGN})
  if(WIN32 AND NOT nom IN_LIST VESKOR_TESTS_SOUS_WINE)
    return()
  endif()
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
  if(WIN32)
    # Wine ne passe pas les variables QT_* de l'hôte, mais WINEQT_* sous le nom QT_* : la plateforme
    # hors écran, et le journal de QtTest sur la sortie (sans console, il irait à OutputDebugString,
    # que CTest ne voit pas).
    set(env
      "WINEQT_QPA_PLATFORM=offscreen"
      "WINEQT_FORCE_STDERR_LOGGING=1"
      "VESKOR_CONSTRUCTION=${VESKOR_LECTEUR_HOTE}${CMAKE_BINARY_DIR}"
      "VESKOR_SOURCES=${VESKOR_LECTEUR_HOTE}${CMAKE_SOURCE_DIR}"
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      "WINEDEBUG=-all"
      "WINEDLLOVERRIDES=winscard=n,b"
      # Sous qemu, veskor-sonde.exe met quelques secondes à démarrer.
      "VESKOR_ESSAI_LIMITE_SONDE=15"
      # Et pour chaque fonction de test, la même limite que pour le test (QtTest : 300 s).
      "QTEST_FUNCTION_TIMEOUT=900000"
      "${VESKOR_ENV_WINE}"
      ${T_ENVIRONNEMENT})
    list(APPEND T_RESOURCE_LOCK poste_wine)
    if(TARGET ${cible})
      add_dependencies(${cible} veskor_winscard_tests)
    endif()
  else()
    set(env
      "QT_QPA_PLATFORM=offscreen"
      "VESKOR_CONSTRUCTION=${CMAKE_BINARY_DIR}"
      "VESKOR_SOURCES=${CMAKE_SOURCE_DIR}"
      ${VESKOR_ENV_WINE}
      ${T_ENVIRONNEMENT})
  endif()
  # Sous Wine (qemu-i386 sur un hôte 64 bits), un test tourne seul mais chaque processus lancé met
  # des secondes à démarrer sur une machine chargée : la limite est celle de la suite entière.
  set(timeout 300)
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  endif()
  if(WIN32 AND timeout LESS 900)
    set(timeout 900)
  endif()
  set_tests_properties(${nom} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
  if(T_RESOURCE_LOCK)
    set_tests_properties(${nom} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(WIN32)
    set_tests_properties(${nom} PROPERTIES FIXTURES_REQUIRED prefixe_wine)
  endif()
  if(T_LABELS)
    set_tests_properties(${nom} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
