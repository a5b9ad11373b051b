// Le tampon de configuration que rend NKA_LireConfig, pour les scripts de la bibliothèque de
// remplacement : des groupes numérotés sur deux octets, faits de champs ; chaque longueur sur un
// octet sous 0x80, sinon 0x81 ou 0x82 suivi d'un ou deux octets.
#pragma once

#include <QByteArray>
#include <QList>

namespace tamponmrq {

inline QByteArray longueur(int n)
{
    if (n < 0x80)
        return QByteArray(1, char(n));
    if (n < 0x100)
        return QByteArray("\x81", 1) + char(n);
    return QByteArray("\x82", 1) + char(n >> 8) + char(n & 0xFF);
}

inline QByteArray groupe(int numero, const QList<QByteArray>& champs)
{
    QByteArray contenu;
    for (const QByteArray& c : champs)
        contenu += longueur(c.size()) + c;
    return QByteArray(1, char(numero >> 8)) + char(numero & 0xFF) + longueur(contenu.size()) + contenu;
}

// Le groupe 64 d'un module de la suite : son code, "MRQ" et sa valeur.
inline QByteArray module(const char* code, const char* valeur)
{
    return groupe(64, {code, "MRQ", valeur});
}

// Ligne de script d'une configuration rendue par NKA_LireConfig.
inline QByteArray scriptConfiguration(const QByteArray& tampon)
{
    return "configuration=" + tampon.toHex(' ') + '\n';
}

} // namespace tamponmrq
