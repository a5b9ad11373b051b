veskor_fuzz(registre SOURCE ${CMAKE_SOURCE_DIR}/fuzz/registre.cpp LIBS veskor_plateforme)
veskor_fuzz(version SOURCE ${CMAKE_SOURCE_DIR}/fuzz/version.cpp LIBS veskor_plateforme)
