# Réseau et mise à jour : test du réseau, téléchargement, signature et lancement de l'installeur,
# face à un serveur HTTP(S) sur la boucle locale, une PKI d'essai (openssl), un paquet MSI (wixl) signé
# (osslsigncode) et un remplaçant de msiexec. La fenêtre de mise à jour est compilée dans ses tests,
# qui ne lient pas veskor_ihm.
set(MAJ_IHM ${CMAKE_SOURCE_DIR}/src/ihm)
set(MAJ_DIALOGUE ${MAJ_IHM}/updatedialog.cpp ${MAJ_IHM}/updatedialog.h ${MAJ_IHM}/updatedialog.ui)
set(MAJ_LIBS veskor_reseau veskor_app veskor_test_outils Qt5::Network Qt5::Test)

veskor_ajoute_test(TestUpdateManager SOURCES TestUpdateManager.cpp TestUpdateManagerOutils.cpp
  TestUpdateManagerOutils.h LIBS ${MAJ_LIBS})

# Un programme réduit à la mise à jour : il se termine quand l'installeur est lancé.
add_executable(maj_programme TestUpdateDialogProgramme.cpp ${MAJ_DIALOGUE})
target_link_libraries(maj_programme PRIVATE veskor_reseau veskor_app Qt5::Widgets Qt5::Network)
set_target_properties(maj_programme PROPERTIES AUTOUIC_SEARCH_PATHS ${MAJ_IHM})
veskor_avertissements(maj_programme)

veskor_ajoute_test(TestUpdateDialog SOURCES TestUpdateDialog.cpp TestUpdateManagerOutils.cpp
  TestUpdateManagerOutils.h ${MAJ_DIALOGUE} LIBS ${MAJ_LIBS} Qt5::Widgets DEPENDS maj_programme
  ENVIRONNEMENT "VESKOR_MAJ_PROGRAMME=$<TARGET_FILE:maj_programme>")
set_target_properties(TestUpdateDialog PROPERTIES AUTOUIC_SEARCH_PATHS ${MAJ_IHM})

# De bout en bout depuis la fenêtre principale (menu "Mettre à jour" et lien "veskor:/mettreajour").
veskor_ajoute_test(TestUpdateDialogFenetrePrincipale SOURCES TestUpdateDialogFenetrePrincipale.cpp
  TestUpdateManagerOutils.cpp TestUpdateManagerOutils.h TestMainDialogOutils.cpp
  LIBS veskor_ihm veskor_ressources veskor_test_outils Qt5::Test Qt5::Widgets Qt5::Network)
