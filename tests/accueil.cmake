# Le service d'accueil des rapports du support (veskor-accueil), sous Linux seulement.
# Son noyau sans réseau ni base : configuration, lecture des envois, décompression, débit.
veskor_ajoute_test(TestAccueilNoyau SOURCES TestAccueilNoyau.cpp
  LIBS veskor_accueil_noyau veskor_test_accueil Qt5::Test)
# Pour de vrai : une base PostgreSQL jetable, veskor-accueil en TLS sur 127.0.0.1, un vrai client
# HTTPS (et curl) ; une seule base pour tout le programme de test.
veskor_ajoute_test(TestAccueilService SOURCES TestAccueilService.cpp
  LIBS veskor_test_accueil Qt5::Test Qt5::Network DEPENDS veskor-accueil)
