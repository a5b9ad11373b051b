# Mode avancé et éditeur de fichiers.
foreach(test TestDialogDiagAvance TestDialogTextEditor)
  veskor_ajoute_test(${test} SOURCES ${test}.cpp LIBS veskor_ihm veskor_ressources veskor_test_outils Qt5::Test
    RESOURCE_LOCK zersvw32)
endforeach()
