# Fenêtres : la fenêtre d'attente, la fenêtre principale, l'arbre des détails et la boîte "A propos".
# Les outils communs (moteur et réseau factices, poste complet, serveur de mise à jour, captures)
# sont compilés dans chaque test ; les captures vont dans <construction>/captures.
set(IHM_LIBS veskor_ihm veskor_ressources veskor_test_outils Qt5::Test Qt5::Widgets Qt5::Network)

veskor_ajoute_test(TestDiagnosticDialog SOURCES TestDiagnosticDialog.cpp TestMainDialogOutils.cpp LIBS ${IHM_LIBS})
veskor_ajoute_test(TestArbre SOURCES TestArbre.cpp TestMainDialogOutils.cpp LIBS ${IHM_LIBS})
veskor_ajoute_test(TestAPropos SOURCES TestAPropos.cpp TestMainDialogOutils.cpp LIBS ${IHM_LIBS})
veskor_ajoute_test(TestMainDialogFormulaire SOURCES TestMainDialogFormulaire.cpp TestMainDialogOutils.cpp
  LIBS ${IHM_LIBS})
veskor_ajoute_test(TestMainDialogReseau SOURCES TestMainDialogReseau.cpp TestMainDialogOutils.cpp LIBS ${IHM_LIBS})
# Diagnostics complets : le serveur d'accès local de remplacement sur 127.0.0.1:1943 et les stand-ins
# de la suite.
veskor_ajoute_test(TestMainDialog SOURCES TestMainDialog.cpp TestMainDialogOutils.cpp
  LIBS ${IHM_LIBS} veskor_test_pairs RESOURCE_LOCK port1943 zersvw32
  DEPENDS simulateurs_zerna simulateur_pkcs11 serveur-acces-local)
# veskor-sonde : diagnostics complets avec des bibliothèques de remplacement qui plantent, se
# bloquent ou terminent le processus (127.0.0.1:1943, processus zersvw32).
veskor_ajoute_test(TestSonde SOURCES TestSonde.cpp TestMainDialogOutils.cpp LIBS ${IHM_LIBS}
  RESOURCE_LOCK port1943 zersvw32 TIMEOUT 600
  DEPENDS veskor-sonde simulateurs_zerna simulateur_pkcs11 simulateur_nka simulateur_nkb simulateur_nkc)
# Les textes de Qt en français (qtbase_fr.qm) : boîtes de message et sélecteur de répertoire.
veskor_ajoute_test(TestTraductions SOURCES TestTraductions.cpp LIBS veskor_ihm veskor_test_outils Qt5::Test)
# Par où commencer : la chaîne de la carte sur des postes construits, un maillon en panne chacun, la
# ligne de la fenêtre principale et la section du rapport (127.0.0.1:1943, processus zersvw32,
# bibliothèques de la suite dans veskor-sonde).
veskor_ajoute_test(TestPremierMaillon SOURCES TestPremierMaillon.cpp TestMainDialogOutils.cpp TestRenduOutils.cpp
  LIBS ${IHM_LIBS} veskor_test_pairs RESOURCE_LOCK port1943 zersvw32
  DEPENDS veskor-sonde simulateurs_zerna simulateur_pkcs11 simulateur_nka simulateur_nkb simulateur_nkc
  serveur-acces-local)
