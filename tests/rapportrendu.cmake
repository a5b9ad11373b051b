# Rendu du rapport technique et sa fenêtre. Le rendu applique la vraie feuille de style
# (ressources/rapportTechnique.xsl) à un rapport rempli comme par un diagnostic. La fenêtre est
# compilée ici avec ses seules dépendances (boîtes de dialogue, configuration), sans les autres
# fenêtres ; les captures vont dans <construction>/captures.
set(RENDU_LIBS veskor_rapport veskor_lecteurs veskor_systeme veskor_test_outils Qt5::Test)
# Le rapport rempli compte un vrai processus zersvw32.exe.
veskor_ajoute_test(TestRendu SOURCES TestRendu.cpp TestRenduOutils.cpp LIBS ${RENDU_LIBS} RESOURCE_LOCK zersvw32)

set(DIALOGUE_RAPPORT_SOURCES
  ${CMAKE_SOURCE_DIR}/src/ihm/dialogdiagtechnique.cpp
  ${CMAKE_SOURCE_DIR}/src/ihm/dialogdiagtechnique.ui
  ${CMAKE_SOURCE_DIR}/src/ihm/boitesdialogue.cpp)
set(DIALOGUE_RAPPORT_LIBS veskor_app veskor_test_outils Qt5::Test Qt5::Widgets Qt5::WebEngineWidgets)
veskor_ajoute_test(TestDialogDiagTechnique SOURCES TestDialogDiagTechnique.cpp ${DIALOGUE_RAPPORT_SOURCES}
  LIBS ${DIALOGUE_RAPPORT_LIBS})
veskor_ajoute_test(TestDialogDiagTechniqueVue
  SOURCES TestDialogDiagTechniqueVue.cpp TestRenduOutils.cpp ${DIALOGUE_RAPPORT_SOURCES}
  LIBS ${RENDU_LIBS} ${DIALOGUE_RAPPORT_LIBS} RESOURCE_LOCK zersvw32)
foreach(t TestDialogDiagTechnique TestDialogDiagTechniqueVue)
  set_target_properties(${t} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/src/ihm)
endforeach()
