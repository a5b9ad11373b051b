# Les fenêtres avec les polices par défaut de Debian, à 96 ppp et à 120 ppp (le 125 % de Windows) :
# aucun texte coupé. Un diagnostic complet interroge 127.0.0.1:1943 et compte les processus zersvw32.
veskor_ajoute_test(TestPolices96 SOURCES TestPolices.cpp TestMainDialogOutils.cpp
  LIBS veskor_ihm veskor_ressources veskor_test_pairs Qt5::Test Qt5::Widgets Qt5::Network
  RESOURCE_LOCK port1943 zersvw32
  DEPENDS simulateurs_zerna simulateur_pkcs11 serveur-acces-local
  ENVIRONNEMENT "QT_FONT_DPI=96")
veskor_ajoute_test(TestPolices120 EXECUTABLE TestPolices96
  RESOURCE_LOCK port1943 zersvw32
  ENVIRONNEMENT "QT_FONT_DPI=120")
