#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Fichier de trace "traceVeskor.txt" : chaque message de qDebug() et consorts, de n'importe quel
// fil, y devient une ligne "yyyyMMdd_HHmmss: message".
namespace trace {

// Vide le fichier de trace (dans le répertoire courant, ou dans le répertoire des journaux).
void vide(bool repertoireCourant);
// Installe le gestionnaire de messages pour toute la vie du processus ; rend le précédent.
QtMessageHandler installe(bool repertoireCourant);
// Écrit la bannière de démarrage.
void banniere();
// Chemin du fichier de trace tel qu'il serait choisi pour le prochain message.
QString chemin();
// Le texte entre guillemets, tel quel : une tabulation, une barre oblique inverse ou un guillemet y
// restent ce qu'ils sont (qDebug() les échapperait) ; seules les fins de ligne s'écrivent \r et \n,
// pour que le message reste sur sa ligne. À écrire avec qDebug().noquote().
QString entreGuillemets(const QString& texte);

// Tant qu'elle existe, les messages du fil qui l'a créée ne sont pas écrits : pour un travail fait
// d'avance, dont les lignes troubleraient l'ordre de la trace (elles sont écrites quand le travail
// est refait à sa place).
class Silence {
public:
    Silence();
    ~Silence();
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    bool m_avant;
};

// Tant qu'elle existe, les messages du fil qui l'a créée sont gardés au lieu d'être écrits : pour un
// travail commencé d'avance sur un autre fil, dont rejoue() écrit les lignes à la place qu'elles
// auraient eue.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const QStringList& lignes() const { return m_lignes; }

private:
    QStringList m_lignes;
    QStringList* m_avant;
};
// Écrit des lignes gardées par une Capture, dans leur ordre.
void rejoue(const QStringList& lignes);

// Trace l'entrée d'une fonction (">" et son nom) à sa construction et sa sortie ("<" et son nom) à
// sa destruction, par quelque retour que la fonction sorte.
class Portee {
public:
    explicit Portee(const char* nom);
    ~Portee();
    Portee(const Portee&) = delete;
    Portee& operator=(const Portee&) = delete;

private:
    const char* m_nom;
};

} // namespace trace
