# Le programme veskor lancé pour de vrai, hors écran : son premier diagnostic interroge
# 127.0.0.1:1943 et compte les processus zersvw32.
veskor_ajoute_test(TestProgramme SOURCES TestProgramme.cpp LIBS veskor_test_outils Qt5::Test
  RESOURCE_LOCK port1943 zersvw32
  DEPENDS veskor)
# L'objet application : icône, entrée du menu des applications, traduction de Qt.
veskor_ajoute_test(TestApplication SOURCES TestApplication.cpp LIBS veskor_programme veskor_ressources Qt5::Test)
