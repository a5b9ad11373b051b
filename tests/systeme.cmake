# Informations système, navigateurs et installeurs du poste.
veskor_ajoute_test(TestSysteme SOURCES TestSysteme.cpp LIBS veskor_systeme veskor_test_outils)
veskor_ajoute_test(TestNavigateurs SOURCES TestNavigateurs.cpp LIBS veskor_systeme veskor_test_outils)
veskor_ajoute_test(TestInstallations SOURCES TestInstallations.cpp LIBS veskor_systeme veskor_test_outils)
