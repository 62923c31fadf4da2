/*
 * Turns stored times and nullable columns into wire values, testing for null first because a null
 * would otherwise convert to 0 or an empty text.
 */
#include "Json.h"

#include <QDateTime>

namespace norvi::server {

QString isoTime(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

Json textOrNull(const QVariant &value)
{
    if (value.isNull())
        return nullptr;
    return toStd(value.toString());
}

Json timeOrNull(const QVariant &value)
{
    if (value.isNull())
        return nullptr;
    return toStd(isoTime(value.toLongLong()));
}

} // namespace norvi::server
