/*
 * Forwards QML's calls to the shared C++ formatters, turning times into local time and JavaScript
 * numbers into integers on the way.
 */
#include "FormatFunctions.h"

#include "Plural.h"
#include "l10n/NFormat.h"

#include <chrono>

namespace norvi {

QString FormatFunctions::ago(const QDateTime &t) const
{
    return NFormat::ago(t.toLocalTime());
}

QString FormatFunctions::fullDate(const QDateTime &t) const
{
    return NFormat::fullDate(t.toLocalTime());
}

QString FormatFunctions::time(const QDateTime &t) const
{
    return NFormat::time(t.toLocalTime());
}

QString FormatFunctions::date(const QDateTime &t) const
{
    return NFormat::date(t.toLocalTime(), QDateTime::currentDateTime());
}

QString FormatFunctions::countdown(double milliseconds) const
{
    // The cast drops the fraction: 1500.9 becomes 1500 ms.
    return NFormat::countdown(std::chrono::milliseconds(qint64(milliseconds)));
}

int FormatFunctions::russianPluralForm(double n) const
{
    // The qualifier is needed: the bare name would find this method and recurse without end.
    return norvi::russianPluralForm(qint64(n));
}

QString FormatFunctions::counted(double n, const QString &ruOne, const QString &ruFew, const QString &ruMany,
                                 const QString &enOne, const QString &enMany) const
{
    // The order must match CountedWord's fields; all are QString, so a swap would still compile.
    return norvi::counted(qint64(n), CountedWord{ruOne, ruFew, ruMany, enOne, enMany});
}

} // namespace norvi
