# Rendu du rapport technique et sa fenêtre. Le rendu applique la vraie feuille de style
# (ressources/rapportTechnique.xsl) à un rapport rempli comme par un diagnostic ; les captures vont
# dans <construction>/captures.
set(RENDU_LIBS veskor_rapport veskor_lecteurs veskor_systeme veskor_test_outils Qt5::Test)
# Le rapport rempli compte un vrai processus zersvw32.exe.
veskor_ajoute_test(TestRendu SOURCES TestRendu.cpp TestRenduOutils.cpp LIBS ${RENDU_LIBS} RESOURCE_LOCK zersvw32)

veskor_ajoute_test(TestDialogDiagTechnique SOURCES TestDialogDiagTechnique.cpp
  LIBS veskor_ihm veskor_test_outils Qt5::Test)
# Les images du programme, que la vue du rapport peut montrer.
veskor_ajoute_test(TestDialogDiagTechniqueVue SOURCES TestDialogDiagTechniqueVue.cpp TestRenduOutils.cpp
  LIBS veskor_ihm ${RENDU_LIBS} veskor_ressources RESOURCE_LOCK zersvw32)

# Les changements depuis le diagnostic précédent, l'historique et le rapport en JSON (validé par
# python3-jsonschema).
veskor_ajoute_test(TestChangements SOURCES TestChangements.cpp TestRenduOutils.cpp LIBS ${RENDU_LIBS}
  RESOURCE_LOCK zersvw32)
