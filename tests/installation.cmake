# L'installation sous Linux : cmake --install dans un préfixe temporaire, puis le diagnostic sans
# fenêtre installé sur un hôte nu (il interroge 127.0.0.1:1943 et compte les processus zersvw32).
veskor_ajoute_test(TestInstallation SOURCES TestInstallation.cpp LIBS veskor_test_outils Qt5::Test Qt5::Gui
  RESOURCE_LOCK port1943 zersvw32
  DEPENDS veskor veskor-rapport veskor-sonde
  ENVIRONNEMENT "VESKOR_CMAKE=${CMAKE_COMMAND}")
