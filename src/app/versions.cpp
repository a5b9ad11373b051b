#include "versions.h"

#include <QStringList>

namespace {

// Les champs sans leurs zéros de tête ; faux quand le texte n'est pas un numéro de version.
bool champs(const QString& version, QStringList& sortie)
{
    const QString t = version.trimmed();
    if (t.isEmpty())
        return false;
    sortie = t.split(QLatin1Char('.'));
    for (QString& c : sortie) {
        if (c.isEmpty())
            return false;
        for (const QChar ch : c) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return false;
        }
        int zeros = 0;
        while (zeros + 1 < c.size() && c.at(zeros) == QLatin1Char('0'))
            ++zeros;
        c.remove(0, zeros);
    }
    return true;
}

// Deux nombres décimaux sans zéros de tête, de longueur quelconque.
int compareNombres(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    QStringList ca, cb;
    if (!champs(a, ca) || !champs(b, cb))
        return std::nullopt;
    const int n = qMax(ca.size(), cb.size());
    const QString zero = QStringLiteral("0");
    for (int i = 0; i < n; ++i) {
        const int c = compareNombres(i < ca.size() ? ca.at(i) : zero, i < cb.size() ? cb.at(i) : zero);
        if (c != 0)
            return c;
    }
    return 0;
}
