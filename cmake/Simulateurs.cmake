# Bibliothèques de remplacement de la suite de santé : objets partagés ELF portant exactement le nom
# de fichier de la suite (zerclw32.dll...) et une section .vs_version_info.
#
# veskor_simulateur_bibliotheque(<cible> FICHIER <nom.dll> VERSION <a.b.c.d> SOURCES <...>)
function(veskor_simulateur_bibliotheque cible)
  cmake_parse_arguments(S "" "FICHIER;VERSION" "SOURCES;LIBS" ${ARGN})
  get_filename_component(base ${S_FICHIER} NAME_WE)
  get_filename_component(ext ${S_FICHIER} EXT)
  add_library(${cible} SHARED ${S_SOURCES})
  target_include_directories(${cible} PRIVATE ${CMAKE_SOURCE_DIR}/simulateurs/commun)
  set_target_properties(${cible} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulateurs
    C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default)
  target_link_libraries(${cible} PRIVATE ${S_LIBS})
  add_custom_command(TARGET ${cible} POST_BUILD
    COMMAND genere_bloc_version ${S_VERSION} $<TARGET_FILE:${cible}>.version
    COMMAND ${CMAKE_OBJCOPY} --remove-section .vs_version_info $<TARGET_FILE:${cible}> $<TARGET_FILE:${cible}>.tmp
    COMMAND ${CMAKE_OBJCOPY} --add-section .vs_version_info=$<TARGET_FILE:${cible}>.version
            --set-section-flags .vs_version_info=noload,readonly $<TARGET_FILE:${cible}>.tmp $<TARGET_FILE:${cible}>
    COMMAND ${CMAKE_COMMAND} -E remove $<TARGET_FILE:${cible}>.tmp $<TARGET_FILE:${cible}>.version
    VERBATIM)
  add_dependencies(${cible} genere_bloc_version)
endfunction()
