# Lecture du tampon de configuration rendu par NKA_LireConfig.
veskor_fuzz(configuration_nka SOURCE ${CMAKE_SOURCE_DIR}/fuzz/configuration_nka.cpp LIBS veskor_mrq)
