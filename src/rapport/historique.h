#pragma once

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QString>

// Le dossier "historique" du répertoire des journaux : une copie de rapport.xml par diagnostic,
// nommée par sa date et son heure ; les plus récentes sont gardées.
namespace historique {

inline constexpr int NOMBRE_GARDE = 20;

QDir repertoire(const QDir& repertoireJournaux);
// Le document du diagnostic le plus récent de l'historique ; nul quand il n'y en a pas de lisible.
QDomDocument dernier(const QDir& repertoireJournaux);
// Copie le rapport (son texte XML) dans l'historique, puis retire les copies au-delà des vingt plus
// récentes. Un échec est tracé et n'arrête rien : rend le chemin écrit, ou "" en cas d'échec.
QString enregistre(const QString& xml, const QDir& repertoireJournaux, const QDateTime& date);

} // namespace historique
