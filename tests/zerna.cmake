# Gestionnaire d'accès aux lecteurs (Zerna) : tables, composants et produit, avec ses stand-ins.
veskor_ajoute_test(TestZernaTables SOURCES TestZernaTables.cpp LIBS veskor_zerna veskor_test_outils)
veskor_ajoute_test(TestZerna SOURCES TestZerna.cpp LIBS veskor_zerna veskor_test_outils RESOURCE_LOCK zersvw32
  DEPENDS simulateurs_zerna)
