# Tessaro KPC : le composant PKCS#11 (module de remplacement et SoftHSM2) et le produit.
veskor_ajoute_test(TestTessaroCrypto SOURCES TestTessaroCrypto.cpp LIBS veskor_tessaro veskor_test_outils
  DEPENDS simulateur_pkcs11 simulateur_pkcs11_sans_liste)
veskor_ajoute_test(TestTessaro SOURCES TestTessaro.cpp LIBS veskor_tessaro veskor_rapport veskor_test_outils
  DEPENDS simulateur_pkcs11)
