# Le paquet Debian du service d'accueil des rapports (composant « accueil »), fait par CPack :
#   scripts/paquet-accueil.sh [construction]   →   <construction>/paquets/veskor-accueil_<version>_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veskor)
set(CPACK_PACKAGE_VENDOR "Halvorn")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvorn, support Veskor <support.veskor@halvorn.fr>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL accueil)
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_NAME veskor-accueil)
set(CPACK_DEBIAN_ACCUEIL_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_COMPONENT_ACCUEIL_DESCRIPTION "Veskor : accueil des rapports du support
 Reçoit en HTTPS les rapports techniques que Veskor envoie depuis les postes, les garde
 dans PostgreSQL et les montre au support : recherche, rapport rendu comme sur le poste,
 historique d'un poste, anomalies les plus fréquentes de la flotte.")
# Les bibliothèques dont le programme dépend, lues par dpkg-shlibdeps ; PostgreSQL peut être ailleurs.
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_RECOMMENDS "postgresql (>= 15)")
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/accueil/debian/postinst ${CMAKE_SOURCE_DIR}/accueil/debian/prerm
  ${CMAKE_SOURCE_DIR}/accueil/debian/postrm)
set(CPACK_DEBIAN_ACCUEIL_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Le programme sans ses symboles de débogage.
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/paquets)
include(CPack)
