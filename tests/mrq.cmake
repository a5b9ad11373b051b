# Suite de services carte (MRQ) : lecture de la configuration de NKA, puis les trois installations
# sur des postes construits, avec les bibliothèques de remplacement nkaw32.dll, nkbw32.dll, nkcw32.dll.
veskor_ajoute_test(TestMRQConfiguration SOURCES TestMRQConfiguration.cpp LIBS veskor_mrq veskor_test_outils Qt5::Test)
veskor_ajoute_test(TestMRQ SOURCES TestMRQ.cpp LIBS veskor_mrq veskor_test_outils
  DEPENDS simulateur_nka simulateur_nkb simulateur_nkc simulateur_nka_sans_init simulateur_nka_sans_lireconfig
          simulateur_nka_sans_termlib simulateur_nkb_sans_init simulateur_nkc_sans_init)
