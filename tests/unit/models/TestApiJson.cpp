/*
 * Checks how JSON answers become values: date-time texts, typed members read through JsonReader,
 * enumerations with a fallback, name spelling and string maps. Data functions supply the rows, and
 * the slot of the same name runs once for each. Rows about members give a small object around a
 * member m and the expected result as text, so that readings of different types and rejected input
 * can be compared in one column. initTestCase moves the local zone away from UTC before the other
 * slots run, and date-time rows without an offset depend on that zone.
 */
#include "api/ApiJson.h"
#include "api/Models.h"

#include <QtTest>

#include <ctime>

using namespace norvi;
using Json = nlohmann::ordered_json;

namespace {

// Test JSON is written with ' for " to keep it readable.
Json json(const QByteArray &text)
{
    // Works on a copy because replace() changes the array in place. Every apostrophe becomes a
    // quotation mark, so a test value cannot contain one. Malformed text makes Json::parse throw
    // the library's own exception, not a FormatError.
    return Json::parse(QByteArray(text).replace('\'', '"').toStdString());
}

// Builds an expected instant in UTC, so that it does not shift with the local zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Reads one member of {"m": value} the way a record would; "error" when the reader throws.
QString readAs(const QString &kind, const Json &object)
{
    // The reader is built outside the try block, so an input that is no object at all does not
    // come back as "error"; nestedFailuresNameThePath() checks that case. The name "Test" leads
    // the messages examined below.
    const JsonReader r(object, "Test");
    // Gives an empty optional a text of its own, which keeps it apart from an empty string and
    // from an error.
    const auto text = [](const std::optional<QString> &value) {
        return value ? *value : QStringLiteral("none");
    };
    // Each branch calls one reader method and turns the result into text. A kind that matches no
    // branch ends in "unknown kind", so a misspelt kind in a row fails instead of passing
    // unnoticed.
    try {
        if (kind == QLatin1String("string"))
            return r.string("m");
        if (kind == QLatin1String("optionalString"))
            return text(r.optionalString("m"));
        if (kind == QLatin1String("integer"))
            return QString::number(r.integer("m"));
        if (kind == QLatin1String("boolean"))
            return r.boolean("m") ? QStringLiteral("true") : QStringLiteral("false");
        // Goes back to UTC so that the expected text is independent of the zone. The format always
        // writes three fraction digits, hence 09:05:41.000Z for a whole second.
        if (kind == QLatin1String("dateTime"))
            return r.dateTime("m").toUTC().toString(Qt::ISODateWithMs);
        if (kind == QLatin1String("optionalDateTime")) {
            const auto value = r.optionalDateTime("m");
            return value ? value->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("none");
        }
        // The number of members stands for the whole object, so {'a':1,'b':2} gives 2. Arrays are
        // treated the same way.
        if (kind == QLatin1String("object"))
            return QString::number(r.object("m").size());
        if (kind == QLatin1String("array"))
            return QString::number(r.array("m").size());
        if (kind == QLatin1String("list")) {
            QStringList ids;
            // The ids alone are enough to check both the number and the order of the elements.
            for (const PasskeyInfo &item : r.list<PasskeyInfo>("m"))
                ids << item.id;
            return QStringLiteral("[%1]").arg(ids.join(QLatin1Char(',')));
        }
    } catch (const FormatError &error) {
        // A throw alone does not earn "error". If the message starts with something other than
        // Test.m, or contains the marker SECRET from the row with a garbage date, the message
        // itself becomes the result and is visible in the failed comparison.
        const QString message = QString::fromUtf8(error.what());
        // The message names the member and never quotes the value.
        if (!message.startsWith(QLatin1String("Test.m")) || message.contains(QLatin1String("SECRET")))
            return QStringLiteral("bad message: ") + message;
        return QStringLiteral("error");
    }
    return QStringLiteral("unknown kind");
}

// Walks the keys through Qt's meta-object, so a value added to an enumeration later is covered
// without a change here. E has to be registered with Q_ENUM or Q_ENUM_NS.
template <typename E> void checkRoundTrip()
{
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        // i is the position of the key, not its number. The two differ as soon as an enumeration
        // sets its values explicitly.
        const auto value = static_cast<E>(meta.value(i));
        // For twoDevices the first line goes through two_devices and the second through
        // twoDevices, and both texts must lead back to the same value. A failed comparison leaves
        // only this helper, so valueNames() still goes on to the next enumeration.
        QCOMPARE(enumFromText<E>(enumName(value)), std::optional<E>(value));
        QCOMPARE(enumFromText<E>(declaredName(value)), std::optional<E>(value));
    }
}

} // namespace

class TestApiJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A zone away from UTC, so that a missing conversion shows.
        qputenv("TZ", "Europe/Berlin");
        // Applies the new TZ before a local time is converted.
        tzset();
    }

    void dateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // in UTC; invalid: the text is rejected

        // Many rows below write this one instant in different notations, so they differ in
        // spelling and not in result.
        const QDateTime instant = utc(2025, 3, 7, 9, 5, 41);
        QTest::newRow("Z") << "2025-03-07T09:05:41Z" << instant;
        QTest::newRow("lower case t and z") << "2025-03-07t09:05:41z" << instant;
        QTest::newRow("space between date and time") << "2025-03-07 09:05:41Z" << instant;
        QTest::newRow("milliseconds") << "2025-03-07T09:05:41.123Z" << utc(2025, 3, 7, 9, 5, 41, 123);
        // The digits are a decimal fraction, not a count of milliseconds: .5 is 500 ms, and ,25
        // further down is 250 ms.
        QTest::newRow("one fraction digit") << "2025-03-07T09:05:41.5Z" << utc(2025, 3, 7, 9, 5, 41, 500);
        // Digits after the third are dropped. Rounding .123987 would give 124 ms instead of 123.
        QTest::newRow("microseconds truncated")
            << "2025-03-07T09:05:41.123987Z" << utc(2025, 3, 7, 9, 5, 41, 123);
        QTest::newRow("comma fraction") << "2025-03-07T09:05:41,25Z" << utc(2025, 3, 7, 9, 5, 41, 250);
        // 12:05:41 less three hours is 09:05:41 UTC. The two rows after it write the same offset
        // as +0300 and +03.
        QTest::newRow("positive offset") << "2025-03-07T12:05:41+03:00" << instant;
        QTest::newRow("offset without colon") << "2025-03-07T12:05:41+0300" << instant;
        QTest::newRow("offset hours only") << "2025-03-07T12:05:41+03" << instant;
        // The sign applies to the minutes too: 04:35 plus 4 hours 30 minutes is 09:05. Reading the
        // minutes as positive would give 08:05.
        QTest::newRow("negative offset with minutes") << "2025-03-07T04:35:41-04:30" << instant;
        // 23:05 on 6 March plus ten hours is 09:05 on 7 March, so the conversion has to carry into
        // the next day.
        QTest::newRow("offset over midnight") << "2025-03-06T23:05:41-10:00" << instant;
        QTest::newRow("fraction and offset")
            << "2025-03-07T10:05:41.007+01:00" << utc(2025, 3, 7, 9, 5, 41, 7);
        QTest::newRow("no seconds") << "2025-03-07T09:05Z" << utc(2025, 3, 7, 9, 5, 0);
        // Without a zone the text is taken as local time. Berlin is one hour ahead of UTC in early
        // March and two in July, so 09:05 becomes 08:05 here and 07:05 in the next row.
        QTest::newRow("no zone is local winter") << "2025-03-07T09:05:41" << utc(2025, 3, 7, 8, 5, 41);
        QTest::newRow("no zone is local summer") << "2025-07-07T09:05:41" << utc(2025, 7, 7, 7, 5, 41);
        QTest::newRow("no zone with fraction") << "2025-03-07T09:05:41.250" << utc(2025, 3, 7, 8, 5, 41, 250);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << utc(2024, 2, 29, 0, 0, 0);
        // This row and the next mark the ends of the accepted range, years 1 to 9999 counted in
        // UTC.
        QTest::newRow("last storable instant")
            << "9999-12-31T23:59:59.999Z" << utc(9999, 12, 31, 23, 59, 59, 999);
        QTest::newRow("first storable instant") << "0001-01-01T00:00:00Z" << utc(1, 1, 1, 0, 0, 0);

        // A default-constructed QDateTime is invalid, which dateTimes() takes to mean that parsing
        // must yield no value.
        const QDateTime rejected;
        QTest::newRow("empty") << "" << rejected;
        QTest::newRow("words") << "yesterday" << rejected;
        QTest::newRow("date only") << "2025-03-07" << rejected;
        QTest::newRow("epoch number as text") << "1741338341" << rejected;
        QTest::newRow("month 13") << "2025-13-07T09:05:41Z" << rejected;
        // The digits have the right shape but the day does not exist, so a check of the pattern
        // alone would not be enough. 29 February 2024 above is accepted because that is a leap
        // year.
        QTest::newRow("30 February") << "2025-02-30T09:05:41Z" << rejected;
        QTest::newRow("hour 25") << "2025-03-07T25:05:41Z" << rejected;
        QTest::newRow("second 61") << "2025-03-07T09:05:61Z" << rejected;
        // The offset has limits of its own: neither 24 hours nor 60 minutes is allowed, even
        // though adding them would still give an instant.
        QTest::newRow("offset hour 24") << "2025-03-07T09:05:41+24:00" << rejected;
        QTest::newRow("offset minute 60") << "2025-03-07T09:05:41+01:60" << rejected;
        QTest::newRow("trailing text") << "2025-03-07T09:05:41Zjunk" << rejected;
        QTest::newRow("leading space") << " 2025-03-07T09:05:41Z" << rejected;
        // In a regular expression $ also matches just before a final newline, so a pattern that
        // ends with it would let this text through. The whole string has to match.
        QTest::newRow("final newline") << "2025-03-07T09:05:41Z\n" << rejected;
        QTest::newRow("final newline without zone") << "2025-03-07T09:05:41\n" << rejected;
        QTest::newRow("final carriage return and newline") << "2025-03-07T09:05:41Z\r\n" << rejected;
        QTest::newRow("leading newline") << "\n2025-03-07T09:05:41Z" << rejected;
        QTest::newRow("newline inside") << "2025-03-07\nT09:05:41Z" << rejected;
        QTest::newRow("trailing space") << "2025-03-07T09:05:41Z " << rejected;
        // The length 21 is passed because the text before the NUL has 20 characters. Without it
        // fromLatin1 would stop at the NUL and the row would hold a valid text.
        QTest::newRow("final NUL") << QString::fromLatin1("2025-03-07T09:05:41Z\0", 21) << rejected;
        QTest::newRow("two-digit year") << "25-03-07T09:05:41Z" << rejected;
        // The year is written in Arabic-Indic digits. These are digits in Unicode as well, so a
        // general digit test would accept them, but only ASCII digits count here.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٢٠٢٥-03-07T09:05:41Z") << rejected;
        QTest::newRow("dangling fraction point") << "2025-03-07T09:05:41.Z" << rejected;
        // Years 10000 and 0 in UTC, which the stored form cannot hold.
        QTest::newRow("offset past year 9999") << "9999-12-31T23:59:59-12:00" << rejected;
        // 00:30 less one hour is 23:30 of the day before, which is already outside year 1.
        QTest::newRow("offset before year 1") << "0001-01-01T00:30:00+01:00" << rejected;
        // Berlin is ahead of UTC by more than half an hour for such early dates too, so this local
        // time also falls before year 1 once converted.
        QTest::newRow("local time before year 1") << "0001-01-01T00:30:00" << rejected;
    }
    void dateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseDateTime(text);
        // A rejected row ends here: the message shows what was parsed by mistake, and the return
        // keeps the checks below from reading an empty optional.
        if (!expected.isValid()) {
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODateWithMs) : QString()));
            return;
        }
        QVERIFY(parsed);
        // Comparing two QDateTime values compares instants and ignores how they are expressed, so
        // the local form needs a check of its own.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        QCOMPARE(parsed->toUTC(), expected);
    }

    void members_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("expected");

        QTest::newRow("string") << "string" << QByteArray("{'m':'abc'}") << "abc";
        QTest::newRow("string empty") << "string" << QByteArray("{'m':''}") << "";
        QTest::newRow("string non-ASCII") << "string" << QByteArray("{'m':'Анна'}") << "Анна";
        // A required member that is absent or null is an error, while the optional rows below take
        // both as no value. A wrong type is an error in either case.
        QTest::newRow("string absent") << "string" << QByteArray("{'other':'x'}") << "error";
        QTest::newRow("string null") << "string" << QByteArray("{'m':null}") << "error";
        QTest::newRow("string number") << "string" << QByteArray("{'m':5}") << "error";
        QTest::newRow("optional string absent") << "optionalString" << QByteArray("{}") << "none";
        QTest::newRow("optional string null") << "optionalString" << QByteArray("{'m':null}") << "none";
        QTest::newRow("optional string present") << "optionalString" << QByteArray("{'m':'x'}") << "x";
        QTest::newRow("optional string mistyped") << "optionalString" << QByteArray("{'m':false}") << "error";

        QTest::newRow("integer") << "integer" << QByteArray("{'m':42}") << "42";
        QTest::newRow("integer negative") << "integer" << QByteArray("{'m':-3}") << "-3";
        // The four rows from here test both ends of a 32-bit int: the limits themselves pass, and
        // one step beyond is refused instead of wrapping round.
        QTest::newRow("integer int max") << "integer" << QByteArray("{'m':2147483647}") << "2147483647";
        QTest::newRow("integer int min") << "integer" << QByteArray("{'m':-2147483648}") << "-2147483648";
        QTest::newRow("integer above int") << "integer" << QByteArray("{'m':2147483648}") << "error";
        QTest::newRow("integer below int") << "integer" << QByteArray("{'m':-2147483649}") << "error";
        // This is 2^64 - 1, which the JSON library stores as unsigned. Converted to a signed
        // 64-bit number it would become -1 and pass a check against the int range.
        QTest::newRow("integer above int64")
            << "integer" << QByteArray("{'m':18446744073709551615}") << "error";
        // The library stores 1.0 and 1e3 as floating point, so both are refused although their
        // values are whole numbers.
        QTest::newRow("integer 1.0 is a fraction") << "integer" << QByteArray("{'m':1.0}") << "error";
        QTest::newRow("integer 2.5") << "integer" << QByteArray("{'m':2.5}") << "error";
        QTest::newRow("integer exponent") << "integer" << QByteArray("{'m':1e3}") << "error";
        QTest::newRow("integer as text") << "integer" << QByteArray("{'m':'7'}") << "error";
        QTest::newRow("integer boolean") << "integer" << QByteArray("{'m':true}") << "error";
        QTest::newRow("integer null") << "integer" << QByteArray("{'m':null}") << "error";
        QTest::newRow("integer absent") << "integer" << QByteArray("{}") << "error";

        QTest::newRow("boolean") << "boolean" << QByteArray("{'m':true}") << "true";
        QTest::newRow("boolean false") << "boolean" << QByteArray("{'m':false}") << "false";
        // Types are not converted: the text 'true' and the number 1 are no booleans.
        QTest::newRow("boolean as text") << "boolean" << QByteArray("{'m':'true'}") << "error";
        QTest::newRow("boolean as number") << "boolean" << QByteArray("{'m':1}") << "error";

        QTest::newRow("date-time") << "dateTime" << QByteArray("{'m':'2025-03-07T09:05:41Z'}")
                                   << "2025-03-07T09:05:41.000Z";
        // The value is the marker that readAs() looks for, so this row also fails if the error
        // message quotes the text it could not read.
        QTest::newRow("date-time garbage") << "dateTime" << QByteArray("{'m':'SECRET'}") << "error";
        QTest::newRow("date-time number") << "dateTime" << QByteArray("{'m':1741338341}") << "error";
        QTest::newRow("date-time absent") << "dateTime" << QByteArray("{}") << "error";
        QTest::newRow("optional date-time absent") << "optionalDateTime" << QByteArray("{}") << "none";
        QTest::newRow("optional date-time null") << "optionalDateTime" << QByteArray("{'m':null}") << "none";
        // Optional covers a missing value only; a text that is present but is no date still fails.
        QTest::newRow("optional date-time garbage")
            << "optionalDateTime" << QByteArray("{'m':'not a date'}") << "error";

        QTest::newRow("object") << "object" << QByteArray("{'m':{'a':1,'b':2}}") << "2";
        QTest::newRow("object as array") << "object" << QByteArray("{'m':[]}") << "error";
        QTest::newRow("object absent") << "object" << QByteArray("{}") << "error";
        QTest::newRow("array") << "array" << QByteArray("{'m':[1,'x']}") << "2";
        QTest::newRow("array null") << "array" << QByteArray("{'m':null}") << "error";

        // replace() fills %1 with the number of the id. It changes the array it is called on, so
        // the rows below apply it to copies.
        const QByteArray passkey = "{'id':'pk_%1','name':'n','createdAt':'2025-01-01T00:00:00Z'}";
        // For a list, absent and null both mean no elements, unlike array above, where null is an
        // error.
        QTest::newRow("list absent") << "list" << QByteArray("{}") << "[]";
        QTest::newRow("list null") << "list" << QByteArray("{'m':null}") << "[]";
        QTest::newRow("list empty") << "list" << QByteArray("{'m':[]}") << "[]";
        // The ids go in as 2 and then 1, so a reader that sorted its elements would fail.
        QTest::newRow("list in order") << "list"
                                       << "{'m':[" + QByteArray(passkey).replace("%1", "2") + "," +
                                              QByteArray(passkey).replace("%1", "1") + "]}"
                                       << "[pk_2,pk_1]";
        QTest::newRow("list as object") << "list" << QByteArray("{'m':{}}") << "error";
        QTest::newRow("list of numbers") << "list" << QByteArray("{'m':[1]}") << "error";
        // One bad element fails the whole list, even though a good one comes before it.
        QTest::newRow("list with null element")
            << "list"
            << "{'m':[" + QByteArray(passkey).replace("%1", "1") + ",null]}"
            << "error";
    }
    void members()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, object);
        // QTEST fetches the expected column itself, which is why there is no QFETCH for it.
        QTEST(readAs(kind, json(object)), "expected");
    }

    void nestedFailuresNameThePath()
    {
        try {
            // The failure starts in the element, and the outer reader puts its own path in front,
            // so the message leads from Test.m down to PasskeyInfo.name. The element has no
            // createdAt either, so the expected text also relies on name being read first.
            JsonReader(json("{'m':[{'id':'pk','name':5}]}"), "Test").list<PasskeyInfo>("m");
            QFAIL("no error");
        } catch (const FormatError &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("Test.m > PasskeyInfo.name: expected a string"));
        }
        // The reader accepts objects only: an array, and the null value that Json() creates, are
        // refused on construction.
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonReader(json("[1,2]"), "Test"));
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonReader(Json(), "Test"));
    }

    void enumerations_data()
    {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QString>("expected");

        QTest::newRow("snake case") << "AuthMethod" << QByteArray("{'m':'recovery_contacts'}")
                                    << "recoveryContacts";
        QTest::newRow("declared name")
            << "AuthMethod" << QByteArray("{'m':'recoveryContacts'}") << "recoveryContacts";
        QTest::newRow("no capitals") << "AuthMethod" << QByteArray("{'m':'signup'}") << "signup";
        // A text has to equal one of the two spellings exactly. A different case, or a mix such as
        // device_Key, gives the fallback approval.
        QTest::newRow("upper case is no match")
            << "AuthMethod" << QByteArray("{'m':'DEVICE_KEY'}") << "approval";
        QTest::newRow("mixed spelling is no match")
            << "AuthMethod" << QByteArray("{'m':'device_Key'}") << "approval";
        QTest::newRow("unknown text") << "AuthMethod" << QByteArray("{'m':'magic_link'}") << "approval";
        QTest::newRow("empty text") << "AuthMethod" << QByteArray("{'m':''}") << "approval";
        // Unlike the other typed readers, this one does not throw for a wrong type, null or an
        // absent member but returns the fallback.
        QTest::newRow("number") << "AuthMethod" << QByteArray("{'m':2}") << "approval";
        QTest::newRow("null") << "AuthMethod" << QByteArray("{'m':null}") << "approval";
        QTest::newRow("absent") << "AuthMethod" << QByteArray("{}") << "approval";
        QTest::newRow("object") << "AuthMethod" << QByteArray("{'m':{'v':'passkey'}}") << "approval";
        QTest::newRow("check snake") << "ProtectionCheck" << QByteArray("{'m':'two_devices'}")
                                     << "twoDevices";
        QTest::newRow("check declared")
            << "ProtectionCheck" << QByteArray("{'m':'trustedContacts'}") << "trustedContacts";
        // The fallback is chosen by the call in enumerations(), not by the type: noAlerts here and
        // expired for SigninStatus below.
        QTest::newRow("check fallback") << "ProtectionCheck" << QByteArray("{'m':'2fa'}") << "noAlerts";
        QTest::newRow("status completed") << "SigninStatus" << QByteArray("{'m':'completed'}") << "completed";
        QTest::newRow("status done") << "SigninStatus" << QByteArray("{'m':'done'}") << "expired";
        // The optional form separates two cases: absent or null means no value, while a member
        // that is present but not recognised, be it text or a number, gives the fallback written.
        QTest::newRow("optional absent") << "optional" << QByteArray("{}") << "none";
        QTest::newRow("optional null") << "optional" << QByteArray("{'m':null}") << "none";
        QTest::newRow("optional matching") << "optional" << QByteArray("{'m':'copied'}") << "copied";
        QTest::newRow("optional unknown text") << "optional" << QByteArray("{'m':'laminated'}") << "written";
        QTest::newRow("optional number") << "optional" << QByteArray("{'m':3}") << "written";
    }
    void enumerations()
    {
        QFETCH(QString, enumeration);
        QFETCH(QByteArray, object);
        const Json member = json(object);
        const JsonReader r(member, "Test");
        QString actual;
        // The enumeration type follows from the fallback argument at compile time, so a name known
        // only at run time needs a branch for each type. Any name not listed goes to the optional
        // reader.
        if (enumeration == QLatin1String("AuthMethod"))
            actual = declaredName(r.enumeration("m", AuthMethod::approval));
        else if (enumeration == QLatin1String("ProtectionCheck"))
            actual = declaredName(r.enumeration("m", ProtectionCheck::noAlerts));
        else if (enumeration == QLatin1String("SigninStatus"))
            actual = declaredName(r.enumeration("m", SigninStatus::expired));
        else if (const auto value = r.optionalEnumeration("m", RecoverySaveMethod::written))
            actual = declaredName(*value);
        else
            actual = QStringLiteral("none");
        QTEST(actual, "expected");
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("snake");
        QTest::newRow("one capital") << "recoveryKey"
                                     << "recovery_key";
        QTest::newRow("two capitals") << "recoveryKeyShown"
                                      << "recovery_key_shown";
        QTest::newRow("no capitals") << "passkey"
                                     << "passkey";
        // A capital turns into an underscore and the small letter even at the start, so the result
        // begins with an underscore.
        QTest::newRow("leading capital") << "Passkey"
                                         << "_passkey";
        QTest::newRow("digits and snake unchanged") << "two_devices2"
                                                    << "two_devices2";
        // É is a capital outside A to Z, so it is neither lowered nor given an underscore.
        QTest::newRow("only A to Z") << QString::fromUtf8("noÉclair") << QString::fromUtf8("noÉclair");
    }
    void names()
    {
        QFETCH(QString, name);
        QTEST(snakeCase(name), "snake");
    }

    void valueNames()
    {
        // enumName gives the snake-case spelling, while enumText below joins the type and the
        // declared name with a dot.
        QCOMPARE(enumName(ProtectionCheck::twoDevices), QStringLiteral("two_devices"));
        QCOMPARE(enumName(AuthMethod::recoveryContacts), QStringLiteral("recovery_contacts"));
        QCOMPARE(enumText(ProtectionCheck::twoDevices), QStringLiteral("ProtectionCheck.twoDevices"));
        QCOMPARE(enumText(SessionStatus::signedIn), QStringLiteral("SessionStatus.signedIn"));
        QCOMPARE(wireName(RecoverySaveMethod::printed), QStringLiteral("printed"));
        QCOMPARE(wireName(ApprovalDecision::report), QStringLiteral("report"));

        // Every value of every enumeration is found again under both of its names.
        checkRoundTrip<DevicePlatform>();
        checkRoundTrip<SigninStatus>();
        checkRoundTrip<SigninTarget>();
        checkRoundTrip<ApprovalDecision>();
        checkRoundTrip<AuthMethod>();
        checkRoundTrip<RecoverySaveMethod>();
        checkRoundTrip<ContactStatus>();
        checkRoundTrip<RecoveryStatus>();
        checkRoundTrip<ProductId>();
        checkRoundTrip<ProtectionCheck>();
        checkRoundTrip<SessionStatus>();
    }

    void stringMap_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QStringList>("expected"); // key=value pairs in order; "error" when rejected
        QTest::newRow("absent") << QByteArray("{}") << QStringList{};
        QTest::newRow("null") << QByteArray("{'m':null}") << QStringList{};
        // Text values come out without quotation marks and the others in their JSON form, nested
        // ones without spaces. The pairs keep the order of the document, with z first, which a map
        // sorted by key would lose.
        QTest::newRow("member order and value forms")
            << QByteArray("{'m':{'z':'text','n':3,'neg':-2,'f':1.5,'ok':true,'no':false,'nil':null,"
                          "'list':[1,'x'],'obj':{'k':1}}}")
            << QStringList{"z=text",   "n=3",      "neg=-2",         "f=1.5",        "ok=true",
                           "no=false", "nil=null", "list=[1,\"x\"]", "obj={\"k\":1}"};
        QTest::newRow("as array") << QByteArray("{'m':[1]}") << QStringList{"error"};
        // The text looks like a pair, but only an object is accepted as a map.
        QTest::newRow("as text") << QByteArray("{'m':'a=b'}") << QStringList{"error"};
    }
    void stringMap()
    {
        QFETCH(QByteArray, object);
        QStringList actual;
        try {
            // stringMap() has to return before the first pair is added. If it throws, actual is
            // still empty, and the result is exactly the one entry "error".
            for (const auto &[key, value] : JsonReader(json(object), "Test").stringMap("m"))
                actual << key + QLatin1Char('=') + value;
        } catch (const FormatError &) {
            actual << QStringLiteral("error");
        }
        QTEST(actual, "expected");
    }
};

// These tests need no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestApiJson)
#include "TestApiJson.moc"
