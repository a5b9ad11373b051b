# Les ressources d'un exécutable Windows de Veskor : l'icône du programme (ressources/images/veskor.ico,
# plusieurs tailles, dessinée par outils/dessine_ressources.cpp), une VERSIONINFO complète tirée de
# la version du projet et un manifeste (contrôles communs 6, Windows 7 à 11, asInvoker, réglage par
# écran). Sans effet hors de Windows.
#   veskor_ressources_windows(<cible> DESCRIPTION <texte>)
set(VESKOR_EDITEUR "Halvorn")
set(VESKOR_COPYRIGHT "© 2024 Halvorn. Tous droits réservés.")

function(veskor_ressources_windows cible)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(R "" "DESCRIPTION" "" ${ARGN})
  # 1.32.02 : FILEVERSION 1,32,2,0 et version d'assemblage 1.32.2.0 (nombres sans zéro en tête).
  string(REPLACE "." ";" morceaux "${PROJECT_VERSION}")
  set(nombres)
  foreach(m IN LISTS morceaux)
    math(EXPR n "${m}")
    list(APPEND nombres ${n})
  endforeach()
  list(LENGTH nombres longueur)
  while(longueur LESS 4)
    list(APPEND nombres 0)
    list(LENGTH nombres longueur)
  endwhile()
  string(REPLACE ";" "," VESKOR_RC_VERSION_VIRGULES "${nombres}")
  string(REPLACE ";" "." VESKOR_RC_VERSION_POINTS "${nombres}")
  set(VESKOR_RC_NOM ${cible})
  set(VESKOR_RC_FICHIER ${cible}${CMAKE_EXECUTABLE_SUFFIX})
  set(VESKOR_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(VESKOR_RC_ICONE ${CMAKE_SOURCE_DIR}/ressources/images/veskor.ico)
  set(dossier ${CMAKE_CURRENT_BINARY_DIR}/ressources-windows/${cible})
  set(VESKOR_RC_MANIFESTE ${dossier}/${cible}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/ressources/windows/programme.manifest.in ${VESKOR_RC_MANIFESTE} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/ressources/windows/programme.rc.in ${dossier}/${cible}.rc @ONLY)
  target_sources(${cible} PRIVATE ${dossier}/${cible}.rc)
  # windres ne voit pas les fichiers que la ressource inclut : l'icône et le manifeste sont dits ici.
  set_source_files_properties(${dossier}/${cible}.rc PROPERTIES
    OBJECT_DEPENDS "${VESKOR_RC_ICONE};${VESKOR_RC_MANIFESTE}")
endfunction()
