/*
 * Exposes registry access to the Qt side of the program. Each call converts its QString arguments
 * to UTF-8 std::string, hands them to the platform layer and converts the answer back; nothing is
 * cached here.
 */
#include "registre.h"

#include "plateforme.h"

namespace {

QStringList liste(const std::vector<std::string>& v)
{
    QStringList r;
    r.reserve(static_cast<int>(v.size()));
    for (const auto& s : v)
        r << QString::fromStdString(s);
    return r;
}

std::string s(const QString& q)
{
    return q.toStdString();
}

} // namespace

QString racineHKLM()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString racineHKCU()
{
    return QStringLiteral("HKEY_CURRENT_USER");
}

QString racineHKCR()
{
    return QStringLiteral("HKEY_CLASSES_ROOT");
}

QString racineHKU()
{
    return QStringLiteral("HKEY_USERS");
}

QString litValeurRegistre(const QString& racine, const QString& chemin, const QString& nom)
{
    // The result of the call is not passed on: the caller gets whatever text v holds afterwards,
    // and contientValeurRegistre is there to ask about presence.
    std::string v;
    plateforme::registreLitValeur(s(racine), s(chemin), s(nom), v);
    return QString::fromStdString(v);
}

bool contientValeurRegistre(const QString& racine, const QString& chemin, const QString& nom)
{
    return plateforme::registreContientValeur(s(racine), s(chemin), s(nom));
}

QStringList sousClesRegistre(const QString& racine, const QString& chemin)
{
    return liste(plateforme::registreSousCles(s(racine), s(chemin)));
}

QStringList valeursRegistre(const QString& racine, const QString& chemin)
{
    return liste(plateforme::registreNomsValeurs(s(racine), s(chemin)));
}

QStringList sousClesChemin(const QString& cheminComplet)
{
    // Splits at the first backslash only: "HKEY_USERS\A\B" gives the root "HKEY_USERS" and the
    // path "A\B". Without a backslash the whole text is the root and the path is empty.
    const int p = cheminComplet.indexOf(QLatin1Char('\\'));
    const QString racine = p < 0 ? cheminComplet : cheminComplet.left(p);
    const QString reste = p < 0 ? QString() : cheminComplet.mid(p + 1);
    return sousClesRegistre(racine, reste);
}

bool ecritValeurRegistre(const QString& racine, const QString& chemin, const QString& nom,
                         const QString& valeur)
{
    return plateforme::registreEcritValeur(s(racine), s(chemin), s(nom), s(valeur));
}

QString registreIllisible()
{
    const plateforme::EtatRegistre etat = plateforme::etatRegistre();
    if (etat.lisible)
        return QString();
    // Joins the store and the reason as "store : reason", which keeps the text non-empty whenever
    // the registry is unreadable.
    return QString::fromStdString(etat.magasin) + QStringLiteral(" : ") + QString::fromStdString(etat.raison);
}
