/*
 * Checks the texts NFormat makes from dates, times, counters and key strings, with Russian and
 * English compared where words or month names appear. A data function fills rows, and Qt Test runs
 * the slot of the same name once per row, which fetches the columns by name and compares the
 * result of NFormat. The locale sits in the process-wide AppSettings instance and is not restored,
 * so a slot that depends on language sets it first. initTestCase fixes the time zone before the
 * other slots run, and now is passed in, so results do not hang on the machine's zone or the
 * current day.
 */
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QLoggingCategory>
#include <QtTest>

#include <ctime>

using namespace norvi;
using namespace std::chrono_literals;

namespace {

// QDateTime without a time spec means local time, so the result depends on the zone that
// initTestCase sets. The default hour is noon, well away from the clock change at night.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Every row runs in both languages; the settings instance has no file here, so nothing is written.
void setLanguage(const QString &locale)
{
    AppSettings::instance().setLocale(locale);
}

// Adds two rows that differ only in locale and expected text. The values go in as locale, t, now,
// expected, so a data function has to declare its columns in that order and with those types
// before it calls this.
void addLanguageRows(const char *name, const QDateTime &t, const QDateTime &now, const QString &ru,
                     const QString &en)
{
    QTest::addRow("%s ru", name) << QStringLiteral("ru") << t << now << ru;
    QTest::addRow("%s en", name) << QStringLiteral("en") << t << now << en;
}

} // namespace

class TestNFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A zone with daylight saving, so the calendar-day rules meet a 23-hour day.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again; without it a zone cached earlier could stay in force.
        tzset();
        // Berlin is at UTC+2 in July, and 2 * 3600 is 7200. If the zone is not available the test
        // stops here, because Qt Test skips the other slots when initTestCase fails.
        QCOMPARE(local(2025, 7, 1).offsetFromUtc(), 7200);
        QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.warning=false"));
    }

    void tr_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "Hello";
        QTest::newRow("ru") << "ru"
                            << "Привет";
        // English needs the exact text en. Another language or upper case EN has to give the
        // Russian text.
        QTest::newRow("other language") << "de"
                                        << "Привет";
        QTest::newRow("upper case EN") << "EN"
                                       << "Привет";
        QTest::newRow("empty") << ""
                               << "Привет";
    }
    void tr()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        setLanguage(locale);
        // The call is qualified because inside the class the plain name tr finds this slot, which
        // hides the free function.
        QCOMPARE(norvi::tr(QStringLiteral("Привет"), QStringLiteral("Hello")), expected);
    }

    void ago_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime now = local(2025, 3, 7, 12, 0);
        // An age below one minute reads as now, and so does a time 300 s ahead, which must not
        // turn into a negative count. At exactly 60 s the minute form begins.
        addLanguageRows("30 s", now.addSecs(-30), now, "сейчас", "now");
        addLanguageRows("future", now.addSecs(300), now, "сейчас", "now");
        addLanguageRows("1 min", now.addSecs(-60), now, "1 мин назад", "1 min ago");
        // Minutes are cut, not rounded: 3599 s is 59 minutes and 59 seconds, so the text stays at
        // 59.
        addLanguageRows("59 min 59 s", now.addSecs(-3599), now, "59 мин назад", "59 min ago");
        // 61 minutes before 12:00 is 10:59. Past the minute form, a time on the same calendar day
        // is shown as a clock time.
        addLanguageRows("61 min same day", now.addSecs(-61 * 60), now, "10:59", "10:59");
        // Elapsed minutes come before the calendar: 23:55 to 00:10 crosses midnight but is only 15
        // minutes old. The next row is a full 60 minutes old, so there the change of date decides
        // and it reads as yesterday.
        addLanguageRows("15 min over midnight", local(2025, 3, 6, 23, 55), local(2025, 3, 7, 0, 10),
                        "15 мин назад", "15 min ago");
        addLanguageRows("1 h over midnight", local(2025, 3, 6, 23, 30), local(2025, 3, 7, 0, 30), "вчера",
                        "yesterday");
        // From 23:00 on the 5th to 12:00 on the 7th only 37 hours pass, less than two full days.
        // The count is 2 because local dates are compared, not hours.
        addLanguageRows("2 days", local(2025, 3, 5, 23, 0), now, "2 дн. назад", "2 days ago");
        // From 7 January to 7 March 2025 is 24 + 28 + 7 = 59 days, the last age shown as a count.
        // One day more switches to the date form.
        addLanguageRows("59 days", local(2025, 1, 7, 12, 0), now, "59 дн. назад", "59 days ago");
        addLanguageRows("60 days", local(2025, 1, 6, 12, 0), now, "6 янв", "Jan 6");
        addLanguageRows("last year", local(2024, 2, 1, 12, 0), now, "1 фев 2024", "Feb 1 2024");
        // 23 elapsed hours between the two midnights, still one calendar day.
        addLanguageRows("yesterday over clock change", local(2025, 3, 30, 1, 30), local(2025, 3, 31, 1, 0),
                        "вчера", "yesterday");
        addLanguageRows("2 days over clock change", local(2025, 3, 30, 0, 30), local(2025, 4, 1, 10, 0),
                        "2 дн. назад", "2 days ago");
        // 08:00 UTC is 09:00 in Berlin in winter. The input has to be converted to local time
        // before it is printed.
        addLanguageRows("UTC input", QDateTime(QDate(2025, 3, 7), QTime(8, 0), Qt::UTC), now, "09:00",
                        "09:00");
        addLanguageRows("invalid", QDateTime(), now, "", "");
    }
    void ago()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, t);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        setLanguage(locale);
        QCOMPARE(NFormat::ago(t, now), expected);
    }

    void fullDate_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime now = local(2025, 3, 7, 12, 0);
        addLanguageRows("today", local(2025, 3, 7, 9, 41), now, "Сегодня, 09:41", "Today, 09:41");
        addLanguageRows("yesterday", local(2025, 3, 6, 23, 59), now, "Вчера, 23:59", "Yesterday, 23:59");
        // A day in the future gets the date form; there is no word for tomorrow.
        addLanguageRows("tomorrow", local(2025, 3, 8, 10, 0), now, "8 мар, 10:00", "Mar 8, 10:00");
        addLanguageRows("older, no days-ago form", local(2025, 3, 4, 14, 5), now, "4 мар, 14:05",
                        "Mar 4, 14:05");
        addLanguageRows("other year", local(2023, 12, 31, 14, 5), now, "31 дек 2023, 14:05",
                        "Dec 31 2023, 14:05");
        // Only 22.5 hours lie between these times, because the clock jumps from 02:00 to 03:00 on
        // 30 March. The word has to come from comparing local dates.
        addLanguageRows("yesterday over clock change", local(2025, 3, 30, 1, 30), local(2025, 3, 31, 1, 0),
                        "Вчера, 01:30", "Yesterday, 01:30");
        addLanguageRows("invalid", QDateTime(), now, "", "");
    }
    void fullDate()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, t);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        setLanguage(locale);
        QCOMPARE(NFormat::fullDate(t, now), expected);
    }

    // Covers the overloads that take a clock in place of now. The clock is built with 7 March
    // 12:00, so 11:55 is five minutes ago and 6 March is yesterday; reading the system time
    // instead would give other texts.
    void clockOverloadsUseTheClocksNow()
    {
        setLanguage(QStringLiteral("en"));
        ManualClock clock(local(2025, 3, 7, 12, 0));
        QCOMPARE(NFormat::ago(local(2025, 3, 7, 11, 55), clock), QStringLiteral("5 min ago"));
        QCOMPARE(NFormat::fullDate(local(2025, 3, 6, 8, 0), clock), QStringLiteral("Yesterday, 08:00"));
    }

    void date_data()
    {
        // A row holds one day with both expected texts, so date() switches the locale between two
        // comparisons instead of needing a row per language.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        const QStringList en = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // These are the forms that follow a day number, which is why May appears as the genitive
        // мая.
        const QStringList ru = {"янв", "фев", "мар", "апр", "мая", "июн",
                                "июл", "авг", "сен", "окт", "ноя", "дек"};
        // QDate counts months from 1 and the lists from 0, hence m - 1: month 3 gives "Mar 5" and
        // "5 мар".
        for (int m = 1; m <= 12; ++m)
            QTest::addRow("month %d", m) << QDate(2025, m, 5) << en[m - 1] + " 5"
                                         << "5 " + ru[m - 1];
        QTest::newRow("two-digit day") << QDate(2025, 10, 25) << "Oct 25"
                                       << "25 окт";
        QTest::newRow("other year") << QDate(2023, 12, 31) << "Dec 31 2023"
                                    << "31 дек 2023";
        // The year appears whenever it differs from the year of now, 2025, whether it lies before
        // or after.
        QTest::newRow("next year") << QDate(2026, 1, 2) << "Jan 2 2026"
                                   << "2 янв 2026";
        // A year below 1000 is written without padding, as 987 and not 0987.
        QTest::newRow("year 987") << QDate(987, 3, 5) << "Mar 5 987"
                                  << "5 мар 987";
    }
    void date()
    {
        QFETCH(QDate, day);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        const QDateTime t(day, QTime(12, 0));
        const QDateTime now = local(2025, 3, 7);
        setLanguage(QStringLiteral("en"));
        QCOMPARE(NFormat::date(t, now), en);
        setLanguage(QStringLiteral("ru"));
        QCOMPARE(NFormat::date(t, now), ru);
    }

    void time_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("expected");
        QTest::newRow("morning") << local(2025, 3, 7, 9, 5) << "09:05";
        QTest::newRow("midnight") << local(2025, 3, 7, 0, 0) << "00:00";
        // Seconds are dropped, not rounded, so 23:59:59 does not become 00:00.
        QTest::newRow("last minute") << local(2025, 3, 7, 23, 59, 59) << "23:59";
        // 22:30 UTC in July is 00:30 on the next day in Berlin, two hours ahead.
        QTest::newRow("UTC shown in local time")
            << QDateTime(QDate(2025, 7, 1), QTime(22, 30), Qt::UTC) << "00:30";
    }
    void time()
    {
        QFETCH(QDateTime, t);
        QFETCH(QString, expected);
        // No locale is set here, so the text must not depend on the one an earlier slot left
        // behind.
        QCOMPARE(NFormat::time(t), expected);
    }

    void two_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "00";
        QTest::newRow("7") << qint64(7) << "07";
        QTest::newRow("42") << qint64(42) << "42";
        // Two digits are a minimum width: a longer number is kept whole.
        QTest::newRow("123") << qint64(123) << "123";
    }
    void two()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(NFormat::two(n), expected);
    }

    void countdown_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("expected");
        // A negative time has to show as 0:00. Integer division alone would already turn -1 us
        // into 0, but -90 s would come out as -1 minute and -30 seconds, so the next row is the
        // stricter one.
        QTest::newRow("1 us below zero") << qint64(-1) << "0:00";
        QTest::newRow("far below zero") << qint64(-90'000'000) << "0:00";
        QTest::newRow("zero") << qint64(0) << "0:00";
        // Parts of a second are cut off, so 59.9 s does not round up to 1:00.
        QTest::newRow("59.9 s") << qint64(59'900'000) << "0:59";
        QTest::newRow("61 s") << qint64(61'000'000) << "1:01";
        // 605,000,000 us is 605 s, or 10 * 60 + 5. Seconds are padded to two digits; minutes are
        // not, as 1:01 above shows.
        QTest::newRow("10 min 5 s") << qint64(605'000'000) << "10:05";
        // There is no hour part, so minutes run on past 59.
        QTest::newRow("1 h") << qint64(3'600'000'000) << "60:00";
    }
    void countdown()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, expected);
        QCOMPARE(NFormat::countdown(std::chrono::microseconds(micros)), expected);
    }

    void keyGroups_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("groups") << "ABCD-EFGH-JKLM" << QStringList{"ABCD", "EFGH", "JKLM"};
        QTest::newRow("no dash") << "ABCDEFGH" << QStringList{"ABCDEFGH"};
        // A dash at either end, or two in a row, gives an empty group. Nothing is dropped, so
        // joining the groups with dashes yields the input again.
        QTest::newRow("leading") << "-AB" << QStringList{"", "AB"};
        QTest::newRow("trailing") << "AB-" << QStringList{"AB", ""};
        QTest::newRow("doubled") << "AB--CD" << QStringList{"AB", "", "CD"};
        QTest::newRow("spaces kept") << " AB - CD " << QStringList{" AB ", " CD "};
        QTest::newRow("empty") << "" << QStringList{""};
    }
    void keyGroups()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        QCOMPARE(NFormat::keyGroups(key), expected);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestNFormat)
#include "TestNFormat.moc"
