// Navigateurs du système hôte (hors Windows) : entrées de bureau de la catégorie WebBrowser,
// version d'après la base des paquets, navigateur par défaut d'après le gestionnaire http.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace navigateurshote {

// Ce qu'une entrée de bureau (.desktop) dit d'une application.
struct EntreeBureau {
    QString nom;     // Name, traduit dans la langue demandée quand l'entrée le permet
    QString exec;    // Exec, échappements généraux retirés
    QString tryExec; // TryExec
    QStringList categories;
    bool application = false; // Type=Application
    bool cachee = false;      // Hidden=true ou NoDisplay=true
    bool flatpak = false;     // exportée par Flatpak : la base des paquets ne la connaît pas
};

// Lit le groupe [Desktop Entry] ; `langue` est de la forme fr_FR (modificateurs ignorés).
EntreeBureau litEntreeBureau(const QByteArray& contenu, const QString& langue);
// Le programme lancé par une ligne Exec (premier mot, guillemets retirés, "env VAR=..." sauté).
QString programmeExec(const QString& exec);
// Applications du gestionnaire x-scheme-handler/http d'un fichier mimeapps.list, dans l'ordre.
QStringList gestionnairesHttp(const QByteArray& mimeapps);
// Paquet Debian propriétaire de `chemin` d'après une sortie de "dpkg-query -S" ; vide quand elle
// n'en nomme pas un au nom valide.
QString paquetDpkg(const QByteArray& sortie, const QString& chemin);

} // namespace navigateurshote
