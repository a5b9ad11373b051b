# Le service d'accueil des rapports du support (veskor-accueil), sous Linux seulement.
# Son noyau sans réseau ni base : configuration, lecture des envois, décompression, débit.
veskor_ajoute_test(TestAccueilNoyau SOURCES TestAccueilNoyau.cpp
  LIBS veskor_accueil_noyau veskor_test_accueil Qt5::Test)
# Pour de vrai : une base PostgreSQL jetable, veskor-accueil en TLS sur 127.0.0.1, un vrai client
# HTTPS (et curl) ; une seule base pour tout le programme de test.
veskor_ajoute_test(TestAccueilService SOURCES TestAccueilService.cpp
  LIBS veskor_test_accueil Qt5::Test Qt5::Network DEPENDS veskor-accueil)
# L'envoi des rapports par le programme : le masquage (sans réseau), puis l'envoi face au vrai
# service (une base pour tout le programme de test, d'autres instances du service avec une clé de
# déploiement et une petite taille permise).
veskor_ajoute_test(TestMasquage SOURCES TestMasquage.cpp LIBS veskor_rapport veskor_test_outils Qt5::Test)
veskor_ajoute_test(TestEnvoi SOURCES TestEnvoi.cpp
  LIBS veskor_reseau veskor_test_accueil veskor_test_outils Qt5::Test Qt5::Network DEPENDS veskor-accueil)
# "Envoyer" dans la fenêtre du rapport, face au vrai service.
veskor_ajoute_test(TestDialogEnvoi SOURCES TestDialogEnvoi.cpp
  LIBS veskor_ihm veskor_test_accueil veskor_test_outils Qt5::Test Qt5::Widgets Qt5::Network DEPENDS veskor-accueil)
# veskor-rapport --envoyer et --envoyer-en-attente, lancés pour de vrai (diagnostic complet :
# 127.0.0.1:1943, processus zersvw32).
veskor_ajoute_test(TestVeskorRapportEnvoi SOURCES TestVeskorRapportEnvoi.cpp
  LIBS veskor_reseau veskor_test_accueil veskor_test_outils Qt5::Test Qt5::Network
  RESOURCE_LOCK port1943 zersvw32 DEPENDS veskor-accueil veskor-rapport veskor-sonde)
# Le guichet du support au niveau HTTP : connexion, sessions, CSRF, recherches, rapport rendu,
# historique, flotte, API, commandes des comptes.
veskor_ajoute_test(TestAccueilGuichet SOURCES TestAccueilGuichet.cpp
  LIBS veskor_test_accueil Qt5::Test Qt5::Network DEPENDS veskor-accueil)
# Les mêmes pages dans un vrai navigateur : Chromium piloté par son WebDriver (python3-selenium,
# chromium-driver), qui ne fait confiance qu'à l'autorité d'essai, posée dans la base NSS de son profil.
if(NOT WIN32)
  add_test(NAME AccueilNavigateur COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/accueil/navigateur.py)
  set_tests_properties(AccueilNavigateur PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "OK \\(skipped="
    ENVIRONMENT "VESKOR_CONSTRUCTION=${CMAKE_BINARY_DIR};VESKOR_SOURCES=${CMAKE_SOURCE_DIR}")
endif()
# Le paquet Debian fait par CPack : champs, fichiers, unités systemd, et son programme qui reçoit un
# rapport pour de vrai.
if(NOT WIN32)
  add_test(NAME PaquetAccueil COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/essai-paquet-accueil.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(PaquetAccueil PROPERTIES TIMEOUT 600 LABELS paquet)
endif()
