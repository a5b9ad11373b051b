# Réseau et mise à jour : test du réseau, téléchargement, signature et lancement de l'installeur,
# face à un serveur HTTP(S) sur la boucle locale, une PKI d'essai (openssl), un paquet MSI (wixl) signé
# (osslsigncode) et un remplaçant de msiexec. La fenêtre de mise à jour est compilée dans ses tests,
# qui ne lient pas veskor_ihm.
set(MAJ_IHM ${CMAKE_SOURCE_DIR}/src/ihm)
set(MAJ_DIALOGUE ${MAJ_IHM}/updatedialog.cpp ${MAJ_IHM}/updatedialog.h ${MAJ_IHM}/updatedialog.ui)
set(MAJ_LIBS veskor_reseau veskor_app veskor_test_outils Qt5::Network Qt5::Test)

veskor_ajoute_test(TestUpdateManager SOURCES TestUpdateManager.cpp TestUpdateManagerOutils.cpp
  TestUpdateManagerOutils.h LIBS ${MAJ_LIBS})
