/*
 * Calls the text functions directly with plain values, so no page, account or server is involved.
 * Most tests come as a pair: a _data table and a function that Qt Test runs once per row. The
 * language is shared state in AppSettings::instance(), not an argument, so a test compares the
 * English text, switches to Russian and compares again. cleanup() puts English back after each
 * row, and the tests that start with an English comparison without setting the language depend on
 * that. The last test follows one RecordListModel through a series of updates and counts its
 * signals.
 */
#include "AliasesViewModel.h"
#include "HubViewModel.h"
#include "helpers/RecordListModel.h"
#include "l10n/Plural.h"
#include "system/AppSettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvi;

namespace {

// Changes the language for the whole process, and it stays changed until the next call. The text
// functions take no language, so what they return depends on the last call made here.
void setLanguage(const QString &locale)
{
    AppSettings::instance().setLocale(locale);
}

// Five ints in a row are easy to swap: the order is score, pending, alerts, devices, aliases. The
// last two have defaults because the summary tests do not look at them.
Overview overviewOf(int score, int pending, int alerts, int devices = 1, int aliases = 0)
{
    Overview overview;
    overview.protection.score = score;
    overview.pendingApprovals = pending;
    overview.alerts = alerts;
    overview.devices = devices;
    overview.aliases = aliases;
    return overview;
}

} // namespace

// The texts the signed-in pages compose: greetings by the hour, counted words in both languages,
// the overview's summary and protection line, the alias cards' second line; and the list model
// every page hands its records to QML in.
class TestPageTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every row, a failed one included, so a comparison that stops a test
    // while Russian is set cannot spoil the next row.
    void cleanup() { setLanguage(QStringLiteral("en")); }

    // The rows sit on both sides of each boundary: 04:59 and 05:00, 11:59 and 12:00, 17:59 and
    // 18:00. The two languages divide the day differently: English says "Good evening" from 18:00
    // through 04:59, while Russian changes to a night greeting at midnight. One shared set of
    // periods with three entries would therefore not do.
    void greetingByTheHour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        QTest::newRow("midnight") << QTime(0, 0) << "Good evening"
                                  << "Доброй ночи";
        QTest::newRow("04:59") << QTime(4, 59) << "Good evening"
                               << "Доброй ночи";
        QTest::newRow("05:00") << QTime(5, 0) << "Good morning"
                               << "Доброе утро";
        QTest::newRow("11:59") << QTime(11, 59) << "Good morning"
                               << "Доброе утро";
        QTest::newRow("12:00") << QTime(12, 0) << "Good afternoon"
                               << "Добрый день";
        QTest::newRow("17:59") << QTime(17, 59) << "Good afternoon"
                               << "Добрый день";
        QTest::newRow("18:00") << QTime(18, 0) << "Good evening"
                               << "Добрый вечер";
        QTest::newRow("23:59") << QTime(23, 59) << "Good evening"
                               << "Добрый вечер";
    }
    void greetingByTheHour()
    {
        QFETCH(QTime, time);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        setLanguage(QStringLiteral("en"));
        QCOMPARE(HubViewModel::greeting(time), en);
        setLanguage(QStringLiteral("ru"));
        QCOMPARE(HubViewModel::greeting(time), ru);
    }

    // Leading blanks are skipped and the name ends at the next whitespace of whatever kind, so a
    // tab separates as well as a space. A name made of blanks gives an empty string.
    void firstName_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("first");
        QTest::newRow("spaces around two words") << "  Vera   Petrova "
                                                 << "Vera";
        QTest::newRow("tab between") << "Anna\tMaria"
                                     << "Anna";
        QTest::newRow("one word") << "Boris"
                                  << "Boris";
        QTest::newRow("blank") << "   "
                               << "";
    }
    void firstName()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, first);
        QCOMPARE(HubViewModel::firstName(displayName), first);
    }

    // Form 0 goes with 1, form 1 with 2 to 4 and form 2 with the rest, judged by the last digit
    // unless the last two digits are 11 to 14. So 21 ends in 1 and takes form 0, while 111 ends in
    // 11 and takes form 2.
    void russianPlural_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("form");
        QTest::newRow("1") << qint64(1) << 0;
        QTest::newRow("21") << qint64(21) << 0;
        QTest::newRow("101") << qint64(101) << 0;
        QTest::newRow("11") << qint64(11) << 2;
        QTest::newRow("111") << qint64(111) << 2;
        QTest::newRow("2") << qint64(2) << 1;
        QTest::newRow("24") << qint64(24) << 1;
        QTest::newRow("12") << qint64(12) << 2;
        QTest::newRow("14") << qint64(14) << 2;
        QTest::newRow("112") << qint64(112) << 2;
        // Zero is counted like 5, not like 1.
        QTest::newRow("0") << qint64(0) << 2;
        QTest::newRow("5") << qint64(5) << 2;
        // The sign does not matter. In C++ -1 % 10 is -1, so a choice made by remainder has to
        // work on the absolute value.
        QTest::newRow("negative 1") << qint64(-1) << 0;
    }
    void russianPlural()
    {
        QFETCH(qint64, n);
        QFETCH(int, form);
        QCOMPARE(russianPluralForm(n), form);
    }

    void summary_data()
    {
        QTest::addColumn<int>("score");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("alerts");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        // A full score with nothing waiting replaces the whole counted line with one sentence.
        QTest::newRow("all protected") << 100 << 0 << 0 << "Everything is protected"
                                       << "Всё под защитой";
        // A score over 100 reads as full protection; the text never shows 120%.
        QTest::newRow("above 100") << 120 << 0 << 0 << "Everything is protected"
                                   << "Всё под защитой";
        // Each count picks its own word form: 2 takes form 1 ("запроса"), 1 takes form 0
        // ("тревога"). Russian also puts a space before the percent sign.
        QTest::newRow("85, 2 requests, 1 alert")
            << 85 << 2 << 1 << "Protection at 85% · 2 sign-in requests · 1 alert"
            << "Защита на 85 % · 2 запроса входа · 1 тревога";
        QTest::newRow("1 request, 5 alerts")
            << 40 << 1 << 5 << "Protection at 40% · 1 sign-in request · 5 alerts"
            << "Защита на 40 % · 1 запрос входа · 5 тревог";
        // A part whose count is zero is left out, so no "0 alerts" appears, but a score of 0 is
        // still printed. 11 takes form 2 ("запросов") although it ends in 1.
        QTest::newRow("11 requests") << 0 << 11 << 0 << "Protection at 0% · 11 sign-in requests"
                                     << "Защита на 0 % · 11 запросов входа";
    }
    void summary()
    {
        QFETCH(int, score);
        QFETCH(int, pending);
        QFETCH(int, alerts);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        // One overview serves both comparisons: it holds numbers, and the words are chosen when
        // the function is called.
        const Overview overview = overviewOf(score, pending, alerts);
        QCOMPARE(HubViewModel::summaryOf(overview), en);
        setLanguage(QStringLiteral("ru"));
        QCOMPARE(HubViewModel::summaryOf(overview), ru);
    }

    void protectionLine_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("aliases");
        QTest::addColumn<bool>("keySaved");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        // Both numbers end in 1, yet 21 takes the singular form and 11 the third one. English
        // knows just one and many, so both are plural there.
        QTest::newRow("21 and 11") << 21 << 11 << true << "21 devices · 11 aliases · recovery key saved"
                                   << "21 устройство · 11 псевдонимов · ключ восстановления сохранён";
        QTest::newRow("5 and 3") << 5 << 3 << false << "5 devices · 3 aliases · recovery key not saved"
                                 << "5 устройств · 3 псевдонима · ключ восстановления не сохранён";
        QTest::newRow("1 and 1") << 1 << 1 << false << "1 device · 1 alias · recovery key not saved"
                                 << "1 устройство · 1 псевдоним · ключ восстановления не сохранён";
    }
    void protectionLine()
    {
        QFETCH(int, devices);
        QFETCH(int, aliases);
        QFETCH(bool, keySaved);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        SecurityOverview security;
        // Having a time at all is what marks the key as saved. The time itself is not part of the
        // line, so the current one will do.
        if (keySaved)
            security.recovery.keySavedAt = QDateTime::currentDateTimeUtc();
        const Overview overview = overviewOf(50, 0, 0, devices, aliases);
        QCOMPARE(HubViewModel::protectionLineOf(overview, security), en);
        setLanguage(QStringLiteral("ru"));
        QCOMPARE(HubViewModel::protectionLineOf(overview, security), ru);
    }

    // The warning belongs to the three states in which a recovery is still under way; the three
    // final states hide it. The status passes through the table as an int and is cast back in the
    // test.
    void recoveryWarning_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("collecting") << int(RecoveryStatus::collecting) << true;
        QTest::newRow("waiting") << int(RecoveryStatus::waiting) << true;
        QTest::newRow("ready") << int(RecoveryStatus::ready) << true;
        QTest::newRow("completed") << int(RecoveryStatus::completed) << false;
        QTest::newRow("cancelled") << int(RecoveryStatus::cancelled) << false;
        QTest::newRow("expired") << int(RecoveryStatus::expired) << false;
    }
    void recoveryWarning()
    {
        QFETCH(int, status);
        QFETCH(bool, shown);
        SecurityOverview security;
        // With no active request there is nothing to warn about. This is checked before a request
        // is put in, on every row.
        QVERIFY(!HubViewModel::isRecoveryRunning(security));
        security.recovery.activeRequest = ActiveRecovery{QStringLiteral("r_1"), RecoveryStatus(status)};
        QCOMPARE(HubViewModel::isRecoveryRunning(security), shown);
    }

    // A QVariant column can hold both a missing label and an empty one, and the two must read the
    // same: "No label".
    void aliasLabelLine_data()
    {
        QTest::addColumn<QVariant>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        // A label is the user's own text and stays as typed in both languages; the placeholder and
        // the "off" suffix are what gets translated.
        QTest::newRow("label, on") << QVariant(QStringLiteral("Shops")) << true << "Shops"
                                   << "Shops";
        QTest::newRow("no label, on") << QVariant() << true << "No label"
                                      << "Без метки";
        QTest::newRow("empty label, off") << QVariant(QString()) << false << "No label · off"
                                          << "Без метки · выключен";
        QTest::newRow("label, off") << QVariant(QStringLiteral("Games")) << false << "Games · off"
                                    << "Games · выключен";
    }
    void aliasLabelLine()
    {
        QFETCH(QVariant, label);
        QFETCH(bool, enabled);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        Alias alias;
        alias.enabled = enabled;
        // An invalid QVariant leaves the alias's label as constructed, which is the missing case.
        if (label.isValid())
            alias.label = label.toString();
        QCOMPARE(AliasesViewModel::labelLine(alias), en);
        setLanguage(QStringLiteral("ru"));
        QCOMPARE(AliasesViewModel::labelLine(alias), ru);
    }

    // A reload with the same records in the same order updates rows in place (delegates and the
    // keyboard focus inside them survive); another set of records resets the list.
    void listModelKeepsItsRows()
    {
        RecordListModel model({"key", "text"});
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy counted(&model, &RecordListModel::countChanged);
        const auto row = [](const char *key, const char *text) {
            return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                               {QStringLiteral("text"), QString::fromLatin1(text)}};
        };
        // Going from no rows to two is a new set of records: one reset, and one count signal for 0
        // to 2.
        model.setRows({row("a", "one"), row("b", "two")});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(counted.size(), 1);

        // The keys and their order are unchanged and just the text of "b" differs, so one
        // dataChanged for row 1 is expected and no reset.
        model.setRows({row("a", "one"), row("b", "TWO")});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
        // roleNames() maps role numbers to names, so key() looks up the number from the name.
        QCOMPARE(model.data(model.index(1), model.roleNames().key("text")).toString(), QStringLiteral("TWO"));

        // setField() finds the row by its "key" value and signals one change; a key that is not in
        // the list is ignored without a signal.
        model.setField(QStringLiteral("a"), "text", QStringLiteral("ONE"));
        QCOMPARE(changed.size(), 2);
        model.setField(QStringLiteral("missing"), "text", QStringLiteral("x"));
        QCOMPARE(changed.size(), 2);

        // The same two records in another order count as a new list and reset it. There are still
        // two of them, so countChanged stays at one.
        model.setRows({row("b", "TWO"), row("a", "ONE")});
        QCOMPARE(reset.size(), 2);
        QCOMPARE(counted.size(), 1);
        QCOMPARE(model.get(0).value(QStringLiteral("key")).toString(), QStringLiteral("b"));
        // An index past the end gives an empty map.
        QVERIFY(model.get(5).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPageTexts)
#include "TestPageTexts.moc"
