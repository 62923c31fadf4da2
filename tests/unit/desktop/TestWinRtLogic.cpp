// What the Windows toast and Windows Hello backends decide without the system: the toast's XML
// and the meaning of Hello's answers. Pure functions, so they are checked here on every platform.
#include "HelloOutcome.h"
#include "ToastXml.h"

#include <QXmlStreamReader>
#include <QtTest>

using namespace norvi;
using namespace std::chrono_literals;

namespace {

// The toast as Windows reads it: what each element and attribute says once the XML is parsed.
struct ParsedToast
{
    // Starts out false and is set only after the reader has gone through the whole document.
    bool wellFormed = false;
    QString launch;
    QString duration;
    // Kept in document order: the title is at index 0 and the body, when there is one, at index 1.
    QStringList texts;
    QStringList actions; // "content|arguments|activationType"
};

// Reads the XML back with an independent parser, so the tests compare what a reader would
// understand rather than how the text was escaped. Elements other than toast, text and action are
// passed over.
ParsedToast parse(const QString &xml)
{
    ParsedToast toast;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == QLatin1String("toast")) {
            toast.launch = a.value(QLatin1String("launch")).toString();
            toast.duration = a.value(QLatin1String("duration")).toString();
        } else if (reader.name() == QLatin1String("text")) {
            // readElementText() moves the reader to the closing tag and by default raises an error
            // on a child element. Markup that slipped unescaped into a text therefore also shows
            // up as a document that is not well formed.
            toast.texts << reader.readElementText();
        } else if (reader.name() == QLatin1String("action")) {
            toast.actions << a.value(QLatin1String("content")).toString() + QLatin1Char('|') +
                                 a.value(QLatin1String("arguments")).toString() + QLatin1Char('|') +
                                 a.value(QLatin1String("activationType")).toString();
        }
    }
    // atEnd() turns true on an error as well as at the real end, so the loop stops either way and
    // only hasError() tells the two apart. A document that breaks off early counts as an error
    // too.
    toast.wellFormed = !reader.hasError();
    return toast;
}

} // namespace

class TestWinRtLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first four columns are the input; texts and launch are what must come back after
    // parsing. Where a row has markup or entities, the expected values repeat the input unchanged,
    // since escaping must be invisible to the reader.
    void toastXml_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("timeout");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("launch");

        QTest::newRow("sign-in") << "Is this you signing in?"
                                 << "Firefox · Norvi Mail"
                                 << "approval:ab12" << true
                                 << QStringList{"Is this you signing in?", "Firefox · Norvi Mail"}
                                 << "approval:ab12";
        QTest::newRow("markup in a client name")
            << "Is this you signing in?"
            << R"(<Firefox & "Co"> it's)"
            << "approval:x" << true << QStringList{"Is this you signing in?", R"(<Firefox & "Co"> it's)"}
            << "approval:x";
        // Left unescaped, this body would end its own text element and bring in a second action.
        // It must come back as one plain string, and the actions comparison in toastXml() proves
        // that the one button is still alone.
        QTest::newRow("an attempt to close the text and add an action")
            << "T"
            << R"(</text></binding></visual><actions><action content="x" arguments="evil"/>)"
            << "assist:7" << false
            << QStringList{"T",
                           R"(</text></binding></visual><actions><action content="x" arguments="evil"/>)"}
            << "assist:7";
        // A raw quote would end launch after approval:a and start a second launch attribute, which
        // XML forbids on one element. The payload has to come back whole, quotes included.
        QTest::newRow("quotes in the payload stay inside the attribute")
            << "T"
            << "B"
            << R"(approval:a" launch="other)" << false << QStringList{"T", "B"}
            << R"(approval:a" launch="other)";
        // U+0001, U+001B, U+FFFE and a lone surrogate such as 0xD800 are not allowed in XML 1.0
        // even as character references, so escaping cannot save them. They are dropped and their
        // neighbours close up: A, B, C becomes ABC.
        QTest::newRow("characters XML cannot carry are left out")
            << QString::fromUtf16(u"A\u0001B\u001bC") << QString::fromUtf16(u"x\uFFFEy") + QChar(0xD800) + "z"
            << "recovery" << false << QStringList{"ABC", "xyz"} << "recovery";
        // U+1F510 is stored in a QString as two surrogates. A filter that dropped every surrogate,
        // and not just the unpaired one in the row above, would lose it.
        QTest::newRow("letters beyond the basic plane are kept")
            << QString::fromUtf16(u"Вход \U0001F510") << "Браузер"
            << "approval:1" << true << QStringList{QString::fromUtf16(u"Вход \U0001F510"), "Браузер"}
            << "approval:1";
        // An empty body must leave out the second text element altogether; an empty one would add
        // an empty string to the list and fail the comparison.
        QTest::newRow("no body: one text")
            << "Recovery of your account has started"
            << ""
            << "recovery" << false << QStringList{"Recovery of your account has started"} << "recovery";
        // The ampersand itself has to be escaped: a typed &amp; travels as &amp;amp; and is read
        // back as &amp;. Text that already looks escaped gets no special treatment.
        QTest::newRow("entities in the text are shown as typed")
            << "&amp; &#x41;"
            << "]]> <!--"
            << "assist:&lt;" << false << QStringList{"&amp; &#x41;", "]]> <!--"} << "assist:&lt;";
    }
    void toastXml()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, payload);
        QFETCH(bool, timeout);
        QFETCH(QStringList, texts);
        QFETCH(QString, launch);

        Notification notification{42, title, body, payload, std::nullopt};
        if (timeout)
            notification.timeout = 90s;
        // The button label carries angle brackets so that every row also checks the escaping of
        // the label.
        const QString xml = toast::toastXml(notification, QStringLiteral("Open <now>"));
        const ParsedToast parsed = parse(xml);
        // Checked first, because after a parse error the collected lists may be incomplete; the
        // raw XML is printed on failure.
        QVERIFY2(parsed.wellFormed, qPrintable(xml));
        QCOMPARE(parsed.texts, texts);
        QCOMPARE(parsed.launch, launch);
        // The one button opens the program with the same payload as a click on the toast.
        QCOMPARE(parsed.actions,
                 QStringList{QStringLiteral("Open <now>|") + launch + QStringLiteral("|foreground")});
        // A request that waits for a decision stays on screen longer.
        QCOMPARE(parsed.duration, timeout ? QStringLiteral("long") : QString());
    }

    // The limit of 1024 counts characters of the text, not of its escaped form. Cutting after
    // escaping would leave 204 whole &amp; sequences and a broken fifth of four characters, so the
    // toast would no longer parse.
    void longTextIsCut()
    {
        const Notification notification{1, QStringLiteral("T"), QString(5000, QLatin1Char('&')),
                                        QStringLiteral("p"), std::nullopt};
        const ParsedToast parsed = parse(toast::toastXml(notification, QStringLiteral("Open")));
        QVERIFY(parsed.wellFormed);
        QCOMPARE(parsed.texts.at(1), QString(1024, QLatin1Char('&')));
    }

    void tags_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("tag");
        QTest::newRow("zero") << 0 << "0";
        // 0x3FFFFFFF is 2^30 - 1 and has ten decimal digits, well within the 16 that tags()
        // allows.
        QTest::newRow("largest id") << 0x3FFFFFFF << "1073741823";
        QTest::newRow("ordinary") << 123456 << "123456";
    }
    void tags()
    {
        QFETCH(int, id);
        QFETCH(QString, tag);
        QCOMPARE(toast::tagFor(id), tag);
        // Older Windows 10 releases refuse tags longer than 16 characters.
        QVERIFY(toast::tagFor(id).size() <= 16);
    }

    // Just the values 1, 2 and 3 mean unsupported; anything else, unknown and negative numbers
    // included, counts as supported and leaves the answer to the request itself.
    void helloAvailability_data()
    {
        QTest::addColumn<int>("availability");
        QTest::addColumn<bool>("supported");
        QTest::newRow("available") << 0 << true;
        QTest::newRow("no hardware") << 1 << false;
        QTest::newRow("not set up for this user") << 2 << false;
        QTest::newRow("turned off by policy") << 3 << false;
        // Busy is there all the same: the request then answers that it could not verify.
        QTest::newRow("busy") << 4 << true;
        QTest::newRow("a value of a newer system") << 99 << true;
        QTest::newRow("negative") << -1 << true;
    }
    void helloAvailability()
    {
        QFETCH(int, availability);
        QFETCH(bool, supported);
        QCOMPARE(hello::isSupported(availability), supported);
    }

    // Success is granted for 0 alone. A number without a meaning of its own, such as 7 or -1, has
    // to end as Failed, so that an unknown answer can never pass for a verified user.
    void helloResult_data()
    {
        QTest::addColumn<int>("verification");
        QTest::addColumn<UserVerifier::Result>("result");
        QTest::newRow("verified") << 0 << UserVerifier::Result::Verified;
        QTest::newRow("no hardware") << 1 << UserVerifier::Result::NoHardware;
        QTest::newRow("no sign-in method set up") << 2 << UserVerifier::Result::NoCredentials;
        QTest::newRow("turned off by policy") << 3 << UserVerifier::Result::NotSupported;
        QTest::newRow("busy") << 4 << UserVerifier::Result::Failed;
        QTest::newRow("too many tries") << 5 << UserVerifier::Result::Failed;
        QTest::newRow("cancelled") << 6 << UserVerifier::Result::Cancelled;
        QTest::newRow("a value of a newer system") << 7 << UserVerifier::Result::Failed;
        QTest::newRow("negative") << -1 << UserVerifier::Result::Failed;
    }
    void helloResult()
    {
        QFETCH(int, verification);
        QFETCH(UserVerifier::Result, result);
        QCOMPARE(hello::resultOf(verification), result);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWinRtLogic)
#include "TestWinRtLogic.moc"
