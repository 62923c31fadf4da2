/*
 * Checks the text functions behind a recovery key (normalising, grouping, taking the last four,
 * confirming) and the formatter that regroups a live input. The functions run from data tables: a
 * `_data` slot fills the rows and the slot of the same name then runs once per row. For the
 * formatter, FakeInput plays the text field: its signal reports an edit, and the formatter answers
 * by writing text and cursor back through the properties.
 */
#include "recoverykey/KeyFormatter.h"
#include "recoverykey/RecoveryKeyText.h"

#include <QTest>

using namespace norvi;

namespace {

// The parts of a text input the formatter touches.
class FakeInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER m_text)
    Q_PROPERTY(int cursorPosition MEMBER m_cursor)

public:
    // The cursor goes to 0 before the signal, so a cursor found at the end of the text afterwards
    // was put there by the formatter.
    void type(const QString &text)
    {
        m_text = text;
        m_cursor = 0;
        Q_EMIT textEdited();
    }
    QString text() const { return m_text; }
    int cursor() const { return m_cursor; }

Q_SIGNALS:
    void textEdited();

private:
    QString m_text;
    int m_cursor = 0;
};

} // namespace

class TestRecoveryKeyText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("issued form") << "7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D"
                                     << "7K2Q9XW4MN3PR8T5VB6CHJ0D";
        QTest::newRow("lower case") << "7k2q-9xw4"
                                    << "7K2Q9XW4";
        QTest::newRow("O read as zero, I and L as one") << "oOiIlL"
                                                        << "001111";
        QTest::newRow("spaces, hyphens and punctuation dropped") << " ab_c.d/ e-f\t"
                                                                 << "ABCDEF";
        // The three letters are Cyrillic, not Latin A, B and C, so the digit alone survives.
        // Mapping them by shape would give ABC0.
        QTest::newRow("Cyrillic look-alikes dropped") << "АВС0"
                                                      << "0";
        // The 24th character is the 0, so the digits 1 to 6 fall off.
        QTest::newRow("30 valid characters keep the first 24") << "ABCDEFGHJKMNPQRSTUVWXYZ0123456"
                                                               << "ABCDEFGHJKMNPQRSTUVWXYZ0";
        // Cutting the raw text to 24 characters first would leave nothing but hyphens and lose AB.
        QTest::newRow("cut after normalising, not before") << QString(30, u'-') + "AB"
                                                           << "AB";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeRecoveryKey(text), normalized);
    }

    void group_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("10 characters: 4, 4 and 2") << "ABCDEFGHJK"
                                                   << "ABCD-EFGH-JK";
        // Hyphens go between groups and not after the last one, so 4 characters get none and 24
        // get five.
        QTest::newRow("exactly four: no hyphen") << "ABCD"
                                                 << "ABCD";
        QTest::newRow("24 characters: six groups") << "7K2Q9XW4MN3PR8T5VB6CHJ0D"
                                                   << "7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D";
        QTest::newRow("one character") << "A"
                                       << "A";
        QTest::newRow("empty") << ""
                               << "";
    }
    void group()
    {
        QFETCH(QString, text);
        QFETCH(QString, grouped);
        QCOMPARE(groupRecoveryKey(text), grouped);
    }

    void lastFour_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("last");
        QTest::newRow("issued key") << "7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D"
                                    << "HJ0D";
        // With fewer than four usable characters the result is whatever is left after normalising.
        QTest::newRow("shorter than four") << "a-b"
                                           << "AB";
        QTest::newRow("nothing usable") << "--"
                                        << "";
    }
    void lastFour()
    {
        QFETCH(QString, key);
        QFETCH(QString, last);
        QCOMPARE(last4(key), last);
    }

    void emptyKeyIsNeverConfirmed()
    {
        // Both sides normalise to the same empty text here, so comparing them alone would confirm
        // the key; emptiness has to be refused on its own.
        QVERIFY(!recoveryKeyConfirmed(QString(), QString()));
        QVERIFY(!recoveryKeyConfirmed(QStringLiteral("--"), QStringLiteral("-")));
    }

    void formatterRegroupsEveryEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("typing lower case") << "7k2q9"
                                           << "7K2Q-9";
        // The last group is pasted with a letter O, which comes back as a zero.
        QTest::newRow("pasting a spaced key") << "7k2q 9xw4 mn3p r8t5 vb6c hjod"
                                              << "7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D";
        QTest::newRow("pasting more than a key") << "7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D-EXTRA"
                                                 << "7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D";
        // Typed hyphens carry no meaning: they are dropped and the grouping is built anew from
        // 7K2Q9.
        QTest::newRow("a hyphen too many") << "7K2Q--9"
                                           << "7K2Q-9";
        QTest::newRow("only junk") << "-- ."
                                   << "";
    }
    void formatterRegroupsEveryEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // The input is declared before the formatter, so it is destroyed after it.
        FakeInput input;
        KeyFormatter formatter;
        formatter.setTarget(&input);
        input.type(typed);
        // No event loop runs between the edit and this check, so the formatter has to rewrite the
        // text while the signal is being delivered.
        QCOMPARE(input.text(), shown);
        QCOMPARE(input.cursor(), int(shown.size()));
        QCOMPARE(KeyFormatter::format(typed), shown);
    }

    void formatterLetsGoOfItsTarget()
    {
        FakeInput input;
        KeyFormatter formatter;
        formatter.setTarget(&input);
        formatter.setTarget(nullptr);
        // A formatter still attached would turn this into AB.
        input.type(QStringLiteral("ab"));
        QCOMPARE(input.text(), QStringLiteral("ab"));
    }
};

// A core application is enough, since FakeInput is a plain QObject and no window is opened.
QTEST_GUILESS_MAIN(TestRecoveryKeyText)
#include "TestRecoveryKeyText.moc"
