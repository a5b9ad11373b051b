# Réseau et mise à jour : test du réseau, téléchargement, signature et lancement de l'installeur,
# face à un serveur HTTP(S) sur la boucle locale, une PKI d'essai (openssl), un paquet MSI (wixl) signé
# (osslsigncode) et un remplaçant de msiexec.
set(MAJ_LIBS veskor_reseau veskor_app veskor_test_pairs Qt5::Network Qt5::Test)

veskor_ajoute_test(TestUpdateManager SOURCES TestUpdateManager.cpp TestUpdateManagerOutils.cpp
  TestUpdateManagerOutils.h LIBS ${MAJ_LIBS})

# Un programme réduit à la mise à jour : il se termine quand l'installeur est lancé.
if(NOT WIN32 OR TestUpdateDialog IN_LIST VESKOR_TESTS_SOUS_WINE)
  add_executable(maj_programme TestUpdateDialogProgramme.cpp)
  target_link_libraries(maj_programme PRIVATE veskor_ihm)
  veskor_avertissements(maj_programme)
endif()

veskor_ajoute_test(TestUpdateDialog SOURCES TestUpdateDialog.cpp TestUpdateManagerOutils.cpp
  TestUpdateManagerOutils.h LIBS veskor_ihm ${MAJ_LIBS} DEPENDS maj_programme
  ENVIRONNEMENT "VESKOR_MAJ_PROGRAMME=${VESKOR_LECTEUR_HOTE}$<TARGET_FILE:maj_programme>")

# De bout en bout depuis la fenêtre principale (menu "Mettre à jour" et lien "veskor:/mettreajour").
veskor_ajoute_test(TestUpdateDialogFenetrePrincipale SOURCES TestUpdateDialogFenetrePrincipale.cpp
  TestUpdateManagerOutils.cpp TestUpdateManagerOutils.h TestMainDialogOutils.cpp
  LIBS veskor_ihm veskor_ressources veskor_test_pairs Qt5::Test Qt5::Widgets Qt5::Network)
