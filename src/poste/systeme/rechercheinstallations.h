#pragma once

#include <QList>

class Installation;

// Ajoute à `installations` chaque enregistrement d'installeur trouvé dans le registre ; rend 0.
int rechercheInstallations(QList<Installation*>& installations);
