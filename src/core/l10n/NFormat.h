#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

namespace norvi {

class Clock;

// The relative times, dates, clock times, countdowns and key groups shown across the screens, in
// the current interface language. Arguments are local times; "now" can be handed in, or taken
// from a Clock (the system clock by default). An invalid moment formats as an empty text.
class NFormat
{
public:
    NFormat() = delete;

    // "now", "5 min ago", a clock time today, "yesterday", "3 days ago", then a short date.
    static QString ago(const QDateTime &t, const QDateTime &now);
    static QString ago(const QDateTime &t, const Clock &clock);
    static QString ago(const QDateTime &t);

    // "Today, 09:41", "Yesterday, 09:41" or "Mar 5, 14:05".
    static QString fullDate(const QDateTime &t, const QDateTime &now);
    static QString fullDate(const QDateTime &t, const Clock &clock);
    static QString fullDate(const QDateTime &t);

    // "09:05" on a 24-hour clock.
    static QString time(const QDateTime &t);

    // "Mar 5" / "5 мар", with the year appended when it is not now's year.
    static QString date(const QDateTime &t, const QDateTime &now);

    // At least two digits, left-padded with "0".
    static QString two(qint64 n);

    // Whole minutes (unbounded), ":" and two-digit seconds; "0:00" for anything negative.
    static QString countdown(std::chrono::microseconds d);

    // The pieces between "-", empty pieces kept.
    static QStringList keyGroups(const QString &s);

    // Whole calendar days from t's date to now's date, in local time.
    static qint64 calendarDays(const QDateTime &t, const QDateTime &now);
};

} // namespace norvi
