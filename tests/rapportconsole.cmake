# veskor-rapport lancé pour de vrai : diagnostic complet (127.0.0.1:1943, processus zersvw32).
veskor_ajoute_test(TestVeskorRapport SOURCES TestVeskorRapport.cpp TestMainDialogOutils.cpp
  LIBS veskor_ihm veskor_ressources veskor_test_pairs Qt5::Test Qt5::Widgets Qt5::Network
  RESOURCE_LOCK port1943 zersvw32
  DEPENDS veskor-rapport veskor-sonde simulateurs_zerna simulateur_pkcs11 serveur-acces-local)
