# Bibliothèques de remplacement de la suite de santé, avec exactement le nom de fichier de la suite
# (zerclw32.dll...) et une ressource de version : sous Linux, des objets partagés ELF avec une section
# .vs_version_info ; sous Windows, des DLL PE 32 bits avec une ressource VERSIONINFO, autonomes
# (aucune DLL de MinGW à trouver), comme celles de la suite.
#
# veskor_simulateur_bibliotheque(<cible> FICHIER <nom.dll> VERSION <a.b.c.d> SOURCES <...>)
# Chaque stand-in reçoit aussi simulateurs/commun (le chemin de son propre fichier), pour ce système.
if(WIN32)
  set(VESKOR_SIMULATEUR_COMMUN ${CMAKE_SOURCE_DIR}/simulateurs/commun/cheminmodule_windows.cpp)
else()
  set(VESKOR_SIMULATEUR_COMMUN ${CMAKE_SOURCE_DIR}/simulateurs/commun/cheminmodule_posix.cpp)
endif()
function(veskor_simulateur_bibliotheque cible)
  cmake_parse_arguments(S "" "FICHIER;VERSION" "SOURCES;LIBS" ${ARGN})
  get_filename_component(base ${S_FICHIER} NAME_WE)
  get_filename_component(ext ${S_FICHIER} EXT)
  set(sources ${S_SOURCES} ${VESKOR_SIMULATEUR_COMMUN})
  if(WIN32)
    string(REPLACE "." "," VERSION_VIRGULES ${S_VERSION})
    set(VERSION_TEXTE ${S_VERSION})
    set(NOM_FICHIER ${S_FICHIER})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${cible}_version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version-simulateur.rc.in ${rc} @ONLY)
    list(APPEND sources ${rc})
  endif()
  add_library(${cible} SHARED ${sources})
  set_target_properties(${cible} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulateurs
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulateurs
    C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default)
  target_link_libraries(${cible} PRIVATE ${S_LIBS})
  target_include_directories(${cible} PRIVATE ${CMAKE_SOURCE_DIR}/simulateurs/commun)
  if(WIN32)
    # Noms exportés sans décoration stdcall (@n), et aucune dépendance envers les DLL de MinGW.
    target_link_options(${cible} PRIVATE -Wl,--kill-at -static)
    return()
  endif()
  add_custom_command(TARGET ${cible} POST_BUILD
    COMMAND genere_bloc_version ${S_VERSION} $<TARGET_FILE:${cible}>.version
    COMMAND ${CMAKE_OBJCOPY} --remove-section .vs_version_info $<TARGET_FILE:${cible}> $<TARGET_FILE:${cible}>.tmp
    COMMAND ${CMAKE_OBJCOPY} --add-section .vs_version_info=$<TARGET_FILE:${cible}>.version
            --set-section-flags .vs_version_info=noload,readonly $<TARGET_FILE:${cible}>.tmp $<TARGET_FILE:${cible}>
    COMMAND ${CMAKE_COMMAND} -E remove $<TARGET_FILE:${cible}>.tmp $<TARGET_FILE:${cible}>.version
    VERBATIM)
  add_dependencies(${cible} genere_bloc_version)
endfunction()
