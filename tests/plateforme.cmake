# La suite de la couche plateforme (C++17 sans Qt), la même que celle lancée sous Wine.
add_subdirectory(plateforme)
