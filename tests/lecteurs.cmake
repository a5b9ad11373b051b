# Lecteurs de cartes, ports COM et cartes.
veskor_ajoute_test(TestPorts SOURCES TestPorts.cpp LIBS veskor_lecteurs veskor_test_outils)
veskor_ajoute_test(TestLecteursLKP SOURCES TestLecteursLKP.cpp LIBS veskor_lecteurs veskor_test_outils)
veskor_ajoute_test(TestCartes SOURCES TestCartes.cpp LIBS veskor_lecteurs veskor_test_outils)
veskor_ajoute_test(TestLecteursPCSC SOURCES TestLecteursPCSC.cpp LIBS veskor_lecteurs veskor_test_outils
  DEPENDS veskor_pcsc_simules)
# Le vrai pcscd, avec le lecteur virtuel vpcd et la carte virtuelle vicc, démarrés par le test.
veskor_ajoute_test(TestLecteursPcscd SOURCES TestLecteursPcscd.cpp LIBS veskor_lecteurs veskor_test_pairs Qt5::Network
  RESOURCE_LOCK pcscd)
# Un diagnostic complet interroge le serveur d'accès local sur 127.0.0.1:1943 ; un de ses cas tourne
# sous le vrai pcscd.
veskor_ajoute_test(TestLecteursDiagnostic SOURCES TestLecteursDiagnostic.cpp
  LIBS veskor_noyau veskor_test_pairs Qt5::Network RESOURCE_LOCK port1943 pcscd zersvw32)
