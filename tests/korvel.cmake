# Serveur d'accès local : le client TLS et le produit, contre le serveur de remplacement lancé par
# les tests sur 127.0.0.1:1943.
veskor_ajoute_test(TestSslClient SOURCES TestSslClient.cpp
  LIBS veskor_korvel veskor_test_pairs Qt5::Network RESOURCE_LOCK port1943 DEPENDS serveur-acces-local)
veskor_ajoute_test(TestKorvel SOURCES TestKorvel.cpp
  LIBS veskor_korvel veskor_rapport veskor_test_pairs Qt5::Network RESOURCE_LOCK port1943 DEPENDS serveur-acces-local)
# Le produit compte les processus dont le nom contient celui de son exécutable : le nom du test
# lui-même ne doit pas le contenir.
if(TARGET TestKorvel)
  set_target_properties(TestKorvel PROPERTIES OUTPUT_NAME TestServeurAccesLocal)
endif()
