/*
 * Checks the helpers behind the onboarding screens: handle rules, the handle input's formatting,
 * remaining-time text, error texts and the one-second ticker. Qt Test runs each private slot as a
 * test, and a slot ending in _data fills the table whose rows feed the slot of the same name. The
 * input tests drive the formatter through a fake QObject that offers only the properties and the
 * signal needed. The ticker tests move a manual clock by hand, so no real time passes. The locale
 * is process-wide state shared by the tests and is set again before each run.
 */
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "kit/HandleRules.h"
#include "kit/InputFormatters.h"
#include "kit/OnbFormatter.h"
#include "kit/OnbFunctions.h"
#include "kit/SecondTicker.h"
#include "logic/ErrorText.h"
#include "logic/LeftText.h"
#include "logic/UiFunctions.h"
#include "system/AppSettings.h"
#include "time/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace norvi;
using namespace std::chrono_literals;

namespace {

// The parts of a text input the formatter reads and writes.
class FakeInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER m_text)
    Q_PROPERTY(int cursorPosition MEMBER m_cursor)

public:
    // Inserts text at the caret as typing or pasting would.
    void type(const QString &text)
    {
        // Keep the caret within the text: QString::insert past the end first pads the string with
        // spaces.
        m_text.insert(m_cursor, text);
        // The caret counts UTF-16 units, as QString::size does, so an emoji outside the basic
        // plane moves it by two.
        m_cursor += int(text.size());
        // Emitted last, so a listener reads the new text together with the new caret. The
        // properties have no notify signal, so a listener that writes them back does not set off
        // textEdited again.
        Q_EMIT textEdited();
    }
    void setCaret(int position) { m_cursor = position; }
    QString text() const { return m_text; }
    int caret() const { return m_cursor; }

Q_SIGNALS:
    void textEdited();

private:
    QString m_text;
    int m_cursor = 0;
};

} // namespace

class TestOnboardingKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every table row. errorTexts ends with the locale at "ru", so
    // without this its next row would fail on the English text.
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void handlePattern_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<bool>("valid");
        QTest::newRow("three characters with a dot") << "a.b" << true;
        // The upper bound: one first character, 30 in the middle and one last make 32. The lower
        // bound is 1 + 1 + 1 = 3, as in "a.b".
        QTest::newRow("32 letters") << QString(32, u'a') << true;
        QTest::newRow("digits and all separators") << "0v_e-r.a9" << true;
        QTest::newRow("two characters") << "ab" << false;
        QTest::newRow("33 letters") << QString(33, u'a') << false;
        QTest::newRow("starts with a dot") << ".vera" << false;
        QTest::newRow("starts with an underscore") << "_vera" << false;
        QTest::newRow("starts with a hyphen") << "-vera" << false;
        QTest::newRow("ends with a dot") << "vera." << false;
        QTest::newRow("ends with an underscore") << "vera_" << false;
        QTest::newRow("ends with a hyphen") << "vera-" << false;
        QTest::newRow("upper case") << "Vera" << false;
        QTest::newRow("Cyrillic") << "вера" << false;
        QTest::newRow("inner space") << "ve ra" << false;
        // In Perl-compatible expressions $ also matches just before a final line break, so a plain
        // search with the handle pattern would accept this value.
        QTest::newRow("final line break") << "vera\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void handlePattern()
    {
        QFETCH(QString, handle);
        QFETCH(bool, valid);
        QCOMPARE(isValidHandle(handle), valid);
    }

    void handleReadFromInput()
    {
        QCOMPARE(handleFromInput(QStringLiteral("  Vera.K \t")), QStringLiteral("vera.k"));
        OnbFunctions onb;
        QVERIFY(onb.isHandle(QStringLiteral(" A.B ")));
        // Trimmed and lowered this is "a.", which fails twice: it has two characters and ends with
        // a separator.
        QVERIFY(!onb.isHandle(QStringLiteral(" A. ")));
        QCOMPARE(onb.handleRe(), QStringLiteral("^[a-z0-9][a-z0-9._-]{1,30}[a-z0-9]$"));
    }

    void lowercaseKeepsSelection()
    {
        const EditingValue edited{QStringLiteral("VeRa"), 1, 3};
        // A formatter takes the value before the edit and the value after it, and returns what the
        // field should hold.
        const EditingValue out = lowercaseFormatter()(EditingValue{}, edited);
        QCOMPARE(out.text, QStringLiteral("vera"));
        QCOMPARE(out.selectionStart, 1);
        QCOMPARE(out.selectionEnd, 3);
    }

    // The handle input's chain: allowed characters, at most 32, lower case.
    void handleInputChain_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("upper case lowered as typed") << "" << 0 << "Vera.K"
                                                     << "vera.k" << 6;
        QTest::newRow("disallowed characters dropped") << "" << 0 << "v e@r+a!"
                                                       << "vera" << 4;
        // The first typed letter is Cyrillic and the second is Latin, so only the second stays and
        // the caret goes from 2 to 3.
        QTest::newRow("Cyrillic dropped") << "ve" << 2 << "рa"
                                          << "vea" << 3;
        // These four UTF-8 bytes become a surrogate pair in QString. Both halves must go, or half
        // a character would stay behind and the caret would not return to 2.
        QTest::newRow("emoji dropped whole")
            << "ve" << 2 << QString::fromUtf8("\xF0\x9F\x98\x80") << "ve" << 2;
        // The edit gives "v#Era" with the caret at 3. One character before the caret is dropped,
        // so the caret ends at 2, after the lowered e.
        QTest::newRow("caret moves past dropped characters only") << "vra" << 1 << "#E"
                                                                  << "vera" << 2;
        QTest::newRow("paste cut at 32") << "" << 0 << QString(40, u'A') << QString(32, u'a') << 32;
        // Cutting the 42 characters to 32 first would keep ten spaces and only 22 letters.
        // Filtering first leaves all 32 letters.
        QTest::newRow("filter before the limit")
            << "" << 0 << QString(10, u' ') + QString(32, u'b') << QString(32, u'b') << 32;
        // The old text must come back whole. Cutting the end instead would let the x in at
        // position 5 and lose the last c.
        QTest::newRow("typing into a full input is refused")
            << QString(32, u'c') << 5 << "x" << QString(32, u'c') << 5;
    }
    void handleInputChain()
    {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, caretAfter);

        FakeInput input;
        // Typed before the formatter is attached, so the starting text goes in as the row gives
        // it.
        input.type(before);
        input.setCaret(caret);
        OnbFormatter formatter;
        formatter.setAllowed(QString::fromLatin1(kHandleInputChars));
        formatter.setMaxLength(kHandleMaxLength);
        formatter.setLowercase(true);
        formatter.setTarget(&input);

        // The comparisons follow with no event loop in between, so the formatter has to rewrite
        // the text and caret before the signal returns.
        input.type(typed);
        QCOMPARE(input.text(), text);
        QCOMPARE(input.caret(), caretAfter);
    }

    void leftTextTable_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        // Being qint64, it makes the products below 64-bit: 3600 * s is 3,600,000,000, too large
        // for a 32-bit int. The streamed values must also have exactly the column's type, hence
        // qint64(0) below.
        const qint64 s = 1000000;
        QTest::newRow("minus one second") << -s << "0:00";
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("just under a second") << s - 1 << "0:00";
        QTest::newRow("4 minutes 7 seconds") << 247 * s << "4:07";
        QTest::newRow("59:59") << 3599 * s << "59:59";
        // One microsecond short of an hour: fractions are dropped, not rounded, so the hours form
        // starts only at a full 3600 seconds.
        QTest::newRow("59:59 and a fraction") << 3600 * s - 1 << "59:59";
        QTest::newRow("exactly one hour") << 3600 * s << "1:00:00";
        QTest::newRow("1:05:09") << (3600 + 5 * 60 + 9) * s << "1:05:09";
        QTest::newRow("hours unbounded") << 125 * 3600 * s << "125:00:00";
    }
    void leftTextTable()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        QCOMPARE(leftText(std::chrono::microseconds(microseconds)), text);
    }

    void leftTextFromQml()
    {
        UiFunctions onb;
        // Here the argument is a double in milliseconds, not microseconds: 3,909,000 ms is 3909 s,
        // or 3600 + 5 * 60 + 9.
        QCOMPARE(onb.leftText(3909000), QStringLiteral("1:05:09"));
        QCOMPARE(onb.leftText(-5), QStringLiteral("0:00"));
        // Converting NaN to an integer is undefined in C++, so it needs its own branch before the
        // conversion.
        QCOMPARE(onb.leftText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0:00"));
        // Only some text is required for infinity; its wording is left open.
        QVERIFY(!onb.leftText(std::numeric_limits<double>::infinity()).isEmpty());
    }

    void errorTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        QTest::newRow("NETWORK") << "NETWORK"
                                 << "No connection to the server. Check your internet and try again."
                                 << "Нет связи с сервером. Проверьте интернет и повторите.";
        QTest::newRow("HANDLE_TAKEN") << "HANDLE_TAKEN"
                                      << "This name is already taken. Choose another one."
                                      << "Это имя уже занято. Выберите другое.";
        QTest::newRow("TOO_MANY_REQUESTS_FOR_ACCOUNT")
            << "TOO_MANY_REQUESTS_FOR_ACCOUNT"
            << "Too many sign-in requests were sent to this account. Wait a few minutes."
            << "К этому аккаунту отправлено слишком много запросов входа. Подождите несколько минут.";
        QTest::newRow("DEVICE_REVOKED") << "DEVICE_REVOKED"
                                        << "This device was removed from the account."
                                        << "Это устройство удалено из аккаунта.";
        QTest::newRow("NOT_ENOUGH_CONTACTS")
            << "NOT_ENOUGH_CONTACTS"
            << "This account has fewer trusted contacts than a recovery needs. Sign in with the recovery key "
               "instead."
            << "У этого аккаунта меньше доверенных контактов, чем нужно для восстановления. Войдите по ключу "
               "восстановления.";
        QTest::newRow("unknown code") << "MAINTENANCE"
                                      << "Something went wrong. Please try again."
                                      << "Что-то пошло не так. Повторите попытку.";
        QTest::newRow("compared exactly") << "network"
                                          << "Something went wrong. Please try again."
                                          << "Что-то пошло не так. Повторите попытку.";
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        // The server's own message and the status 503 appear in none of the expected texts; the
        // code alone selects the text.
        const auto error = std::make_exception_ptr(ApiException(code, QStringLiteral("server words"), 503));
        QCOMPARE(apiErrorText(error), en);
        // The same exception is read again after the switch, so the language must be looked up on
        // each call.
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QCOMPARE(apiErrorText(error), ru);
        QCOMPARE(UiFunctions().apiErrorText(code), ru);
    }

    // Every code of the table has its own text, different from the fallback.
    void everyCodeHasItsText()
    {
        const QString fallback = apiErrorTextForCode(QString());
        QSet<QString> seen;
        // The list is written out by hand, so a code added to the table is covered only once it is
        // added here too.
        for (const char *code :
             {"NETWORK", "HANDLE_TAKEN", "ACCOUNT_NOT_FOUND", "NO_APPROVER", "TOO_MANY_REQUESTS_FOR_ACCOUNT",
              "SIGNIN_BLOCKED", "REQUEST_EXPIRED", "REQUEST_DENIED", "RECOVERY_KEY_INVALID",
              "VERIFY_CODE_INVALID", "RATE_LIMITED", "VALIDATION", "LIMIT_REACHED", "DEVICE_REVOKED",
              "NOT_ENOUGH_CONTACTS"}) {
            const QString text = apiErrorTextForCode(QString::fromLatin1(code));
            QVERIFY2(text != fallback, code);
            // Two codes sharing one text fail at the second of them, and the message names that
            // code.
            QVERIFY2(!seen.contains(text), code);
            seen.insert(text);
        }
    }

    void errorsOtherThanApiGiveTheFallback()
    {
        const QString fallback = QStringLiteral("Something went wrong. Please try again.");
        // The message equals a known code, but only an ApiException carries a code, so it must not
        // be matched.
        QCOMPARE(apiErrorText(std::make_exception_ptr(std::runtime_error("NETWORK"))), fallback);
        QCOMPARE(apiErrorText(std::make_exception_ptr(FormatError(QStringLiteral("bad answer")))), fallback);
        // An int is not a std::exception, so a handler for that base alone would let it escape.
        QCOMPARE(apiErrorText(std::make_exception_ptr(42)), fallback);
        // std::rethrow_exception requires a non-null pointer, so null has to be dealt with before
        // rethrowing.
        QCOMPARE(apiErrorText(nullptr), fallback);
    }

    void tickerRenewsEverySecond()
    {
        ManualClock clock;
        const QDateTime start = clock.now();
        SecondTicker ticker;
        ticker.setClock(&clock);
        QCOMPARE(ticker.now(), start);
        // Created after setClock, so only later ticks are counted.
        QSignalSpy ticks(&ticker, &SecondTicker::nowChanged);

        clock.advance(999ms);
        QCOMPARE(ticks.count(), 0);
        clock.advance(1ms);
        QCOMPARE(ticks.count(), 1);
        QCOMPARE(ticker.now(), start.addSecs(1));
        // One jump of three seconds must give three ticks, not one merged tick: 1 + 3 = 4.
        clock.advance(3s);
        QCOMPARE(ticks.count(), 4);
        QCOMPARE(ticker.now(), start.addSecs(4));

        ticker.setRunning(false);
        clock.advance(5s);
        QCOMPARE(ticks.count(), 4);
        // Stopping has to release the timer, not just silence the signal.
        QCOMPARE(clock.activeTimers(), 0);
    }

    void tickerGoneStopsItsTimer()
    {
        ManualClock clock;
        {
            // The inner scope destroys the ticker while the clock lives on.
            SecondTicker ticker;
            ticker.setClock(&clock);
            QCOMPARE(clock.activeTimers(), 1);
        }
        QCOMPARE(clock.activeTimers(), 0);
        // A timer left behind would now call into the destroyed ticker.
        clock.advance(2s);
    }
};

// A QCoreApplication is enough, as the fake input is a plain QObject, so the tests run without a
// display. The moc include below is needed because classes with Q_OBJECT are defined in this
// source file.
QTEST_GUILESS_MAIN(TestOnboardingKit)
#include "TestOnboardingKit.moc"
