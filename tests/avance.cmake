# Mode avancé et éditeur de fichiers : les sources des deux fenêtres sont compilées dans les tests,
# qui ne lient que le modèle et le socle (pas veskor_ihm).
set(AVANCE_IHM ${CMAKE_SOURCE_DIR}/src/ihm)
set(AVANCE_SOURCES
  ${AVANCE_IHM}/dialogdiagavance.cpp ${AVANCE_IHM}/dialogdiagavance.h ${AVANCE_IHM}/dialogdiagavance.ui
  ${AVANCE_IHM}/generaltab.cpp ${AVANCE_IHM}/generaltab.h
  ${AVANCE_IHM}/dialogtexteditor.cpp ${AVANCE_IHM}/dialogtexteditor.h ${AVANCE_IHM}/dialogtexteditor.ui
  ${AVANCE_IHM}/boitesdialogue.cpp ${AVANCE_IHM}/boitesdialogue.h)
set(AVANCE_LIBS veskor_modele veskor_app veskor_ressources veskor_test_outils Qt5::Widgets Qt5::Test)

foreach(test TestDialogDiagAvance TestDialogTextEditor)
  veskor_ajoute_test(${test} SOURCES ${test}.cpp ${AVANCE_SOURCES} LIBS ${AVANCE_LIBS} RESOURCE_LOCK zersvw32)
  set_target_properties(${test} PROPERTIES AUTOUIC_SEARCH_PATHS ${AVANCE_IHM})
endforeach()
