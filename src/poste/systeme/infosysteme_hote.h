// Description du système hôte (hors Windows), quand le registre du poste ne décrit aucun Windows.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace systemehote {

struct Systeme {
    QString processeur;
    QString nom;
    QString version;
    QString noyau; // version du noyau (uname -r)
    bool bits64 = false;
};

// Le système hôte : /proc/cpuinfo, os-release, uname.
Systeme litSysteme();

// Nom du processeur d'un contenu de /proc/cpuinfo ; vide quand il n'en donne pas.
QString processeurCpuinfo(const QByteArray& cpuinfo);
// Champs d'un fichier os-release, guillemets et échappements retirés.
QMap<QString, QString> champsOsRelease(const QByteArray& contenu);
// Nom et version du système d'après ces champs (valeurs par défaut d'os-release quand ils manquent).
QString nomSysteme(const QMap<QString, QString>& champs);
QString versionSysteme(const QMap<QString, QString>& champs);
// Architecture 64 bits d'après le nom de machine d'uname (x86_64, aarch64, s390x...).
bool machine64Bits(const QString& machine);

} // namespace systemehote
