# Le sens des couches, tenu par la construction : chaque cas compile une ligne d'inclusion avec les
# seules bibliothèques d'une couche. Une inclusion à contre-sens doit échouer faute de trouver
# l'en-tête ; une inclusion permise doit compiler (témoin que l'échec vient bien du sens).
#   veskor_couche(<cas> LIB <bibliothèque> INCLUT <en-tête> [PERMIS])
# Tenu par la construction Linux ; la construction Windows compile les mêmes sources.
if(WIN32)
  return()
endif()

function(veskor_couche cas)
  cmake_parse_arguments(C "PERMIS" "LIB;INCLUT" "" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/couches/${cas}.cpp)
  file(WRITE ${source} "#include ${C_INCLUT}\nint veskor_couche_${cas}() { return 0; }\n")
  add_library(couche_${cas} OBJECT EXCLUDE_FROM_ALL ${source})
  set_target_properties(couche_${cas} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(couche_${cas} PRIVATE ${C_LIB})
  add_test(NAME Couche_${cas} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target couche_${cas})
  # Deux constructions en même temps dans le même répertoire se gêneraient.
  set_tests_properties(Couche_${cas} PROPERTIES RESOURCE_LOCK construction LABELS couches)
  if(NOT C_PERMIS)
    string(REGEX REPLACE "[<>\"]" "" entete ${C_INCLUT})
    string(REPLACE "." "\\." entete ${entete})
    set_tests_properties(Couche_${cas} PROPERTIES
      PASS_REGULAR_EXPRESSION "${entete}'?:? (No such file or directory|file not found)")
  endif()
endfunction()

veskor_couche(plateforme_sans_qt LIB veskor_plateforme INCLUT "<QString>")
veskor_couche(socle_sous_le_modele LIB veskor_app INCLUT "\"produit.h\"")
veskor_couche(modele_sous_les_logiciels LIB veskor_modele INCLUT "\"produitzerna.h\"")
veskor_couche(modele_sous_les_sondes LIB veskor_modele INCLUT "\"lecteur.h\"")
veskor_couche(logiciel_sans_autre_logiciel LIB veskor_zerna INCLUT "\"produitmrq.h\"")
veskor_couche(logiciel_sans_sonde LIB veskor_tessaro INCLUT "\"lecteur.h\"")
veskor_couche(sonde_sans_logiciel LIB veskor_lecteurs INCLUT "\"produitzerna.h\"")
veskor_couche(sonde_sans_autre_sonde LIB veskor_lecteurs INCLUT "\"navigateur.h\"")
veskor_couche(sonde_sans_fenetre LIB veskor_systeme INCLUT "\"maindialog.h\"")
veskor_couche(reseau_sans_rapport LIB veskor_reseau INCLUT "\"rapporttechnique.h\"")
veskor_couche(rapport_sans_moteur LIB veskor_rapport INCLUT "\"diagnosticbuilder.h\"")
veskor_couche(moteur_sans_fenetre LIB veskor_moteur INCLUT "\"maindialog.h\"")
veskor_couche(fenetres_sans_programme LIB veskor_ihm INCLUT "\"application.h\"")
# Témoins : ce que chaque couche a le droit d'inclure.
veskor_couche(logiciel_voit_modele_et_plateforme LIB veskor_zerna INCLUT "\"ressource.h\"\n#include \"conventions.h\"" PERMIS)
veskor_couche(rapport_voit_les_sondes LIB veskor_rapport INCLUT "\"lecteur.h\"\n#include \"installation.h\"" PERMIS)
veskor_couche(fenetres_voient_le_moteur LIB veskor_ihm INCLUT "\"diagnosticbuilder.h\"" PERMIS)
