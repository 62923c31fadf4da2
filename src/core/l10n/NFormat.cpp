/*
 * Formats moments and durations as short texts in Russian or English. The relative forms choose by
 * elapsed minutes first and then by calendar days, falling back to the clock time or the short
 * date. The overloads taking a Clock, or no time at all, only supply "now" and end in the same
 * code. The language is looked up on each call, so nothing here holds state.
 */
#include "NFormat.h"

#include "Tr.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <array>

namespace norvi {

namespace {

// Both tables are indexed by month minus one, so January must stay first.
const std::array<const char16_t *, 12> monthsEn = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                   u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
// May is the genitive, since it follows the day number.
const std::array<const char16_t *, 12> monthsRu = {u"янв", u"фев", u"мар", u"апр", u"мая", u"июн",
                                                   u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};

} // namespace

qint64 NFormat::calendarDays(const QDateTime &t, const QDateTime &now)
{
    // Counted on the calendar, not as elapsed hours over 24: a day with a daylight-saving change
    // has 23 or 25 hours and would otherwise be miscounted.
    return t.toLocalTime().date().daysTo(now.toLocalTime().date());
}

QString NFormat::ago(const QDateTime &t, const QDateTime &now)
{
    if (!t.isValid())
        return {};
    // Division truncates toward zero; any future moment lands below one minute.
    const qint64 minutes = t.msecsTo(now) / 60000;
    if (minutes < 1)
        return tr(QStringLiteral("сейчас"), QStringLiteral("now"));
    // Minutes win over the calendar: 23:50 seen at 00:20 is "30 min ago", while at 01:00 it is 70
    // minutes old, one calendar day back, and so "yesterday".
    if (minutes < 60) {
        const QString n = QString::number(minutes);
        return tr(n + QStringLiteral(" мин назад"), n + QStringLiteral(" min ago"));
    }
    const qint64 days = calendarDays(t, now);
    if (days == 0)
        return time(t);
    if (days == 1)
        return tr(QStringLiteral("вчера"), QStringLiteral("yesterday"));
    // 59 days still reads "59 days ago"; from 60 on the date is shown.
    if (days >= 60)
        return date(t, now);
    const QString n = QString::number(days);
    return tr(n + QStringLiteral(" дн. назад"), n + QStringLiteral(" days ago"));
}

QString NFormat::ago(const QDateTime &t, const Clock &clock)
{
    return ago(t, clock.now());
}

QString NFormat::ago(const QDateTime &t)
{
    return ago(t, Clock::system());
}

QString NFormat::fullDate(const QDateTime &t, const QDateTime &now)
{
    if (!t.isValid())
        return {};
    // A future day gives a negative count, for example -1 for tomorrow, and so falls through to
    // the plain date.
    const qint64 days = calendarDays(t, now);
    QString day;
    if (days == 0)
        day = tr(QStringLiteral("Сегодня"), QStringLiteral("Today"));
    else if (days == 1)
        day = tr(QStringLiteral("Вчера"), QStringLiteral("Yesterday"));
    else
        day = date(t, now);
    return day + QStringLiteral(", ") + time(t);
}

QString NFormat::fullDate(const QDateTime &t, const Clock &clock)
{
    return fullDate(t, clock.now());
}

QString NFormat::fullDate(const QDateTime &t)
{
    return fullDate(t, Clock::system());
}

QString NFormat::time(const QDateTime &t)
{
    if (!t.isValid())
        return {};
    const QTime local = t.toLocalTime().time();
    return two(local.hour()) + QLatin1Char(':') + two(local.minute());
}

QString NFormat::date(const QDateTime &t, const QDateTime &now)
{
    const QDate d = t.toLocalTime().date();
    // Must precede the lookup: an invalid date has month 0, which would index the tables at -1.
    if (!d.isValid())
        return {};
    const int index = d.month() - 1;
    const QString day = QString::number(d.day());
    QString result = AppSettings::instance().isEn()
                         ? QString::fromUtf16(monthsEn[index]) + QLatin1Char(' ') + day
                         : day + QLatin1Char(' ') + QString::fromUtf16(monthsRu[index]);
    // Both years are local: a December 2024 date seen in January 2025 ends in " 2024".
    if (d.year() != now.toLocalTime().date().year())
        result += QLatin1Char(' ') + QString::number(d.year());
    return result;
}

QString NFormat::two(qint64 n)
{
    // Width 2, base 10: 7 gives "07", while 123 stays "123".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString NFormat::countdown(std::chrono::microseconds d)
{
    if (d < std::chrono::microseconds::zero())
        return QStringLiteral("0:00");
    // Both casts drop fractions: 125.9 seconds gives 2 minutes and 125 % 60 = 5, so "2:05", and
    // the last 0.9 seconds already show "0:00".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count() % 60;
    return QString::number(minutes) + QLatin1Char(':') + two(seconds);
}

QStringList NFormat::keyGroups(const QString &s)
{
    // An empty text gives one empty piece, not an empty list.
    return s.split(QLatin1Char('-'));
}

} // namespace norvi
