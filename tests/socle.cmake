veskor_ajoute_test(TestChemins SOURCES TestChemins.cpp LIBS veskor_app veskor_test_outils)
veskor_ajoute_test(TestTrace SOURCES TestTrace.cpp LIBS veskor_app veskor_test_outils Qt5::Concurrent)
veskor_ajoute_test(TestConfiguration SOURCES TestConfiguration.cpp LIBS veskor_app veskor_test_outils)
# Lance et arrête des processus zersvw32.exe : jamais en même temps qu'un autre test qui les compte.
veskor_ajoute_test(TestProcessus SOURCES TestProcessus.cpp LIBS veskor_app veskor_test_outils RESOURCE_LOCK zersvw32)
veskor_ajoute_test(TestModele SOURCES TestModele.cpp LIBS veskor_modele veskor_test_outils)
veskor_ajoute_test(TestRapport SOURCES TestRapport.cpp LIBS veskor_rapport veskor_lecteurs veskor_test_outils)
# Un diagnostic complet interroge 127.0.0.1:1943 et compte les processus zersvw32.
veskor_ajoute_test(TestDiagnosticBuilder SOURCES TestDiagnosticBuilder.cpp LIBS veskor_noyau veskor_test_outils
  RESOURCE_LOCK port1943 zersvw32)
veskor_ajoute_test(TestVersions SOURCES TestVersions.cpp LIBS veskor_app Qt5::Test)
# Le poste de travail durable de la démonstration et des mesures : environnement pour le shell,
# processus détachés, script d'arrêt.
veskor_ajoute_test(TestPosteDeTravail SOURCES TestPosteDeTravail.cpp LIBS veskor_test_outils)
