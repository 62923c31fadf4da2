#include "ServiceClock.h"

#include <QLocale>
#include <QLoggingCategory>

#include <cstdlib>

namespace norvi {

namespace {

Q_LOGGING_CATEGORY(lcServiceClock, "norvi.time")

// A clock this far off is a broken answer, not a broken clock worth following.
constexpr qint64 maxOffsetMs = qint64(5) * 366 * 24 * 3600 * 1000;
// The Date header's whole seconds can make two honest readings differ by just under this.
constexpr qint64 roundingMs = 1500;

QDateTime parseWith(const QString &text, const QString &format)
{
    QDateTime parsed = QLocale::c().toDateTime(text, format);
    if (!parsed.isValid())
        return {};
    parsed.setTimeSpec(Qt::UTC);
    return parsed;
}

} // namespace

ServiceClock::ServiceClock(Clock &local, QObject *parent)
    : Clock(parent)
    , m_local(local)
{}

QDateTime ServiceClock::now() const
{
    return m_local.now().addMSecs(m_offsetMs);
}

void ServiceClock::observe(const QDateTime &serviceTime, const QDateTime &receivedAt)
{
    if (!serviceTime.isValid() || !receivedAt.isValid())
        return;
    const qint64 offset = receivedAt.msecsTo(serviceTime);
    if (std::llabs(offset) > maxOffsetMs) {
        qCInfo(lcServiceClock) << "ignoring a service time too far from the local clock";
        return;
    }
    if (std::llabs(offset - m_offsetMs) < roundingMs)
        return;
    // ClockSkew says it once when the difference is worth telling; each new reading is a detail.
    qCDebug(lcServiceClock) << "the service's clock is" << offset / 1000 << "s ahead of the local one";
    m_offsetMs = offset;
    Q_EMIT offsetChanged(m_offsetMs);
}

void ServiceClock::observeDateHeader(const QByteArray &value, const QDateTime &receivedAt)
{
    observe(parseHttpDate(value), receivedAt);
}

QDateTime ServiceClock::parseHttpDate(const QByteArray &value)
{
    const QString text = QString::fromLatin1(value.trimmed()).simplified();
    if (text.isEmpty() || text.size() > 64)
        return {};
    // The weekday is left out: it only repeats the date (and the two-digit years of the old form
    // would make it disagree with the century the parser assumes).
    // The zone must be GMT: an answer with another zone is not a Date header we understand.
    if (text.endsWith(QLatin1String(" GMT"))) {
        const QString stamp = text.chopped(4);
        const qsizetype comma = stamp.indexOf(QLatin1String(", "));
        if (comma < 0)
            return {};
        const QString rest = stamp.mid(comma + 2);
        if (QDateTime parsed = parseWith(rest, QStringLiteral("dd MMM yyyy HH:mm:ss")); parsed.isValid())
            return parsed;
        QDateTime parsed = parseWith(rest, QStringLiteral("dd-MMM-yy HH:mm:ss"));
        // Two-digit years are read as this century.
        if (parsed.isValid() && parsed.date().year() < 1970)
            parsed = parsed.addYears(100);
        return parsed;
    }
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space < 0)
        return {};
    return parseWith(text.mid(space + 1), QStringLiteral("MMM d HH:mm:ss yyyy"));
}

} // namespace norvi
