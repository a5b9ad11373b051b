# Rendu du rapport technique : la vraie feuille de style (ressources/rapportTechnique.xsl)
# appliquée à un rapport rempli comme par un diagnostic.
set(RENDU_LIBS veskor_rapport veskor_lecteurs veskor_systeme veskor_test_outils Qt5::Test)
veskor_ajoute_test(TestRendu SOURCES TestRendu.cpp TestRenduOutils.cpp LIBS ${RENDU_LIBS})

