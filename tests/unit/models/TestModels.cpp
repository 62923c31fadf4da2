/*
 * Checks that JSON answers become the right model values, and that a bad answer is refused with a
 * message naming the place. The record tests take a fixture answer by record name, call the
 * model's fromJson and compare its members. The table tests instead build short JSON texts through
 * json(), or change one member of a fixture answer and hand it to fixtures::parse, which is called
 * with the record's name. A refusal arrives as FormatError. The time zone is set once before the
 * first test, so parsed local times can be compared in UTC; the tests otherwise keep their data in
 * locals.
 */
#include "ModelFixtures.h"
#include "api/FormatError.h"
#include "api/Models.h"

#include <QtTest>

#include <ctime>

using namespace norvi;
using Json = nlohmann::ordered_json;

namespace {

// Lets the rows write JSON with apostrophes instead of escaped quotes. Every apostrophe is turned
// into a double quote, so a value cannot contain one itself. The text is copied first because
// replace() changes its object in place. Malformed text throws the JSON library's own parse error,
// not FormatError, so a typing mistake in a row does not pass for a refusal by the model.
Json json(const QByteArray &text)
{
    return Json::parse(QByteArray(text).replace('\'', '"').toStdString());
}

// Expected moments are written in UTC and compared with toUTC() of the parsed value, so no row has
// to allow for the offset of the test's zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Folds a list of checks into one text such as "passkey=true twoDevices=false". Comparing that
// text covers the order, the number of entries and every flag at once; an empty list gives an
// empty text.
QString checksText(const Protection &protection)
{
    QStringList parts;
    // The + operators bind tighter than <<, so each check adds exactly one part to the list, and
    // the join puts spaces between checks only.
    for (const auto &[check, done] : protection.checks)
        parts << declaredName(check) + QLatin1Char('=') +
                     (done ? QLatin1String("true") : QLatin1String("false"));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// QtTest runs each private slot as a test. A slot with a twin ending in _data runs once for each
// row the twin adds.
class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once, before the first test function, so the zone is in place before any
    // date is parsed here.
    void initTestCase()
    {
        // Berlin is one hour ahead of UTC on the winter dates compared below. On a machine running
        // in UTC, a parser that mixed up local time and UTC could pass unnoticed; with this offset
        // it is an hour out.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again; without it a zone loaded earlier could stay in use.
        tzset();
    }

    // Parses every fixture answer unchanged. The failures() rows start from these same answers, so
    // once this test passes, an error there comes from the member the row changed.
    void everyAnswerParses()
    {
        for (const QString &record : fixtures::records()) {
            try {
                fixtures::parse(record, fixtures::answer(record));
            } catch (const FormatError &error) {
                // The loop has no data rows to name the failing case, so the record's name goes
                // into the message. QFAIL leaves the function, so the first bad record ends the
                // loop.
                QFAIL(qPrintable(record + QStringLiteral(": ") + QString::fromUtf8(error.what())));
            }
        }
    }

    void accountRecords()
    {
        const Me me = Me::fromJson(fixtures::answer("Me"));
        QCOMPARE(me.handle, QStringLiteral("anna"));
        QCOMPARE(me.displayName, QStringLiteral("Анна К."));
        QCOMPARE(me.locale, QStringLiteral("ru"));
        // QCOMPARE wants the same type on both sides, hence the expected text wrapped in an
        // optional.
        QCOMPARE(me.email, std::optional<QString>(QStringLiteral("anna@example.test")));

        const DeviceEnrolled enrolled = DeviceEnrolled::fromJson(fixtures::answer("DeviceEnrolled"));
        QCOMPARE(enrolled.token, QStringLiteral("tok-SECRET"));
        QCOMPARE(enrolled.deviceId, QStringLiteral("dev_9"));
        // The 250 milliseconds show that the fraction of a second survives parsing.
        QCOMPARE(enrolled.expiresAt.toUTC(), utc(2025, 3, 7, 10, 5, 41, 250));
        // Equality of QDateTime compares the moment, not how it is expressed, so the line above
        // cannot tell a local value from a UTC one. This check does: the value must be held as
        // local time, 11:05:41.250 in Berlin.
        QCOMPARE(enrolled.expiresAt.timeSpec(), Qt::LocalTime);
        QCOMPARE(enrolled.account.locale, QStringLiteral("en"));
        QCOMPARE(enrolled.account.email, std::nullopt);
        QCOMPARE(enrolled.recoveryKey, std::optional<QString>(QStringLiteral("RK-SECRET")));
        // Works on a copy with the key removed. An absent optional member has to give nullopt,
        // where an absent required one fails the parse, as the rows of failures() show.
        Json withoutKey = fixtures::answer("DeviceEnrolled");
        withoutKey.erase("recoveryKey");
        QCOMPARE(DeviceEnrolled::fromJson(withoutKey).recoveryKey, std::nullopt);

        const HandleCheck check = HandleCheck::fromJson(fixtures::answer("HandleCheck"));
        QVERIFY(check.valid);
        QVERIFY(!check.available);
        QCOMPARE(Challenge::fromJson(fixtures::answer("Challenge")).challenge, QStringLiteral("c-7f3a"));
    }

    void requestRecords()
    {
        const SigninRequestCreated signin =
            SigninRequestCreated::fromJson(fixtures::answer("SigninRequestCreated"));
        QCOMPARE(signin.requestId, QStringLiteral("sr_1"));
        QCOMPARE(signin.secret, QStringLiteral("s-SECRET"));
        QCOMPARE(signin.number, 42);
        QCOMPARE(signin.expiresAt.toUTC(), utc(2025, 3, 7, 9, 10, 41));

        const RecoveryRequestCreated created =
            RecoveryRequestCreated::fromJson(fixtures::answer("RecoveryRequestCreated"));
        // Compared as text, unlike signin.number above, which is an integer.
        QCOMPARE(created.verifyCode, QStringLiteral("4821"));
        QCOMPARE(created.needed, 2);

        const RecoveryRequestState state =
            RecoveryRequestState::fromJson(fixtures::answer("RecoveryRequestState"));
        QCOMPARE(state.status, RecoveryStatus::waiting);
        QCOMPARE(state.approvals, 1);
        QCOMPARE(state.needed, 2);
        // A failed QVERIFY returns from the test, so the next line never dereferences an empty
        // optional.
        QVERIFY(state.readyAt);
        QCOMPARE(state.readyAt->toUTC(), utc(2025, 3, 8, 6, 5, 41));

        const Approval approval = Approval::fromJson(fixtures::answer("Approval"));
        QCOMPARE(approval.id, QStringLiteral("ap_1"));
        QCOMPARE(approval.clientName, QStringLiteral("Firefox on Linux"));
        // The extra parentheses keep the commas inside the braces from being read as more macro
        // arguments. The numbers must also keep the order given here.
        QCOMPARE(approval.numbers, (QList<int>{17, 42, 88}));
        QCOMPARE(approval.target, SigninTarget::device);
        QVERIFY(approval.product);
        QCOMPARE(approval.product->name, QStringLiteral("Norvi Mail"));
        QCOMPARE(approval.ip, std::optional<QString>(QStringLiteral("203.0.113.7")));
        QCOMPARE(approval.location, std::nullopt);
        QCOMPARE(approval.createdAt.toUTC(), utc(2025, 3, 7, 9, 5, 0));
        QCOMPARE(approval.expiresAt.toUTC(), utc(2025, 3, 7, 9, 7, 0));

        const AssistRequest assist = AssistRequest::fromJson(fixtures::answer("AssistRequest"));
        QCOMPARE(assist.handle, QStringLiteral("boris"));
        QCOMPARE(assist.approvals, 1);
        QCOMPARE(assist.needed, 3);
        QVERIFY(!assist.answered);
    }

    void overviewRecords()
    {
        const Overview overview = Overview::fromJson(fixtures::answer("Overview"));
        QCOMPARE(overview.displayName, QStringLiteral("Anna"));
        QCOMPARE(overview.aliases, 3);
        QCOMPARE(overview.devices, 2);
        QCOMPARE(overview.pendingApprovals, 1);
        QCOMPARE(overview.alerts, 0);
        QCOMPARE(overview.protection.score, 60);
        QCOMPARE(checksText(overview.protection), QStringLiteral("passkey=true twoDevices=false"));
        // done() has three outcomes: true or false for a check that is in the list, and nullopt
        // for one that is not. Here twoDevices is listed but not done, while recoveryKey is not
        // listed at all, and the two must not be confused.
        QCOMPARE(overview.protection.done(ProtectionCheck::twoDevices), std::optional<bool>(false));
        QCOMPARE(overview.protection.done(ProtectionCheck::recoveryKey), std::nullopt);
        // The size is compared before indexing; a mismatch returns from the test, so products[1]
        // is not read from a shorter list.
        QCOMPARE(overview.products.size(), 2);
        QCOMPARE(overview.products[0].id, ProductId::vpn);
        QVERIFY(overview.products[0].connected);
        QCOMPARE(overview.products[0].url, QStringLiteral("https://vpn.example.test"));
        QCOMPARE(overview.products[1].id, ProductId::mail); // unknown product falls back

        // A missing list of products counts as empty. That leniency covers absence only:
        // failures() expects an object in its place to be refused.
        Json noProducts = fixtures::answer("Overview");
        noProducts.erase("products");
        QVERIFY(Overview::fromJson(noProducts).products.isEmpty());

        const ConnectedApp app = ConnectedApp::fromJson(fixtures::answer("ConnectedApp"));
        QCOMPARE(app.clientId, QStringLiteral("notes-desktop"));
        // The product is optional here, unlike the id of a product tile above, so the expected
        // value is an optional too.
        QCOMPARE(app.product, std::optional<ProductId>(ProductId::notes));
        QCOMPARE(app.lastUsedAt->toUTC(), utc(2025, 3, 6, 21, 15, 0));
    }

    void securityRecords()
    {
        const SecurityOverview security = SecurityOverview::fromJson(fixtures::answer("SecurityOverview"));
        QCOMPARE(security.passkeys.size(), 1);
        QCOMPARE(security.passkeys[0].name, QStringLiteral("YubiKey"));
        QCOMPARE(security.passkeys[0].lastUsedAt, std::nullopt);

        QCOMPARE(security.devices.size(), 2);
        QCOMPARE(security.devices[0].platform, DevicePlatform::windows);
        QVERIFY(security.devices[0].current);
        QVERIFY(security.devices[0].online);
        QCOMPARE(security.devices[0].lastSeenAt->toUTC(), utc(2025, 3, 7, 9, 0, 0));
        QCOMPARE(security.devices[1].platform, DevicePlatform::android); // "ios" falls back
        QCOMPARE(security.devices[1].lastSeenAt, std::nullopt);

        QCOMPARE(security.sessions.size(), 1);
        QCOMPARE(security.sessions[0].browser, QStringLiteral("Firefox"));
        QCOMPARE(security.sessions[0].location, std::nullopt);
        QCOMPARE(security.sessions[0].lastSeenAt, std::nullopt);
        QVERIFY(!security.sessions[0].current);

        // A reference into security, valid as long as that local lives.
        const RecoveryInfo &recovery = security.recovery;
        QVERIFY(recovery.activeRequest);
        QCOMPARE(recovery.activeRequest->id, QStringLiteral("rr_1"));
        QCOMPARE(recovery.activeRequest->status, RecoveryStatus::ready);
        QCOMPARE(recovery.keySavedAt->toUTC(), utc(2025, 1, 10, 8, 0, 0));
        QCOMPARE(recovery.keyMethod, std::optional<RecoverySaveMethod>(RecoverySaveMethod::printed));
        QCOMPARE(recovery.contactsActive, 2);
        QCOMPARE(recovery.threshold, 2);
        // A score of 100 goes with no checks at all, and in overviewRecords 60 goes with one check
        // done out of two, so the score is not the share of checks done.
        QCOMPARE(security.protection.score, 100);
        QVERIFY(security.protection.checks.isEmpty());

        // The same record with its optional members unset: they give nullopt instead of failing
        // the parse or taking a default value.
        const RecoveryInfo bare = RecoveryInfo::fromJson(fixtures::answer("RecoveryInfo"));
        QCOMPARE(bare.activeRequest.has_value(), false);
        QCOMPARE(bare.keySavedAt, std::nullopt);
        QCOMPARE(bare.keyMethod, std::nullopt);
    }

    void contactAndAliasRecords()
    {
        const ContactsOverview contacts = ContactsOverview::fromJson(fixtures::answer("ContactsOverview"));
        QCOMPARE(contacts.mine.size(), 2);
        QCOMPARE(contacts.mine[0].handle, std::optional<QString>(QStringLiteral("boris")));
        QCOMPARE(contacts.mine[0].status, ContactStatus::active);
        // An invited contact can lack both handle and display name, so code that lists contacts
        // must handle both being empty.
        QCOMPARE(contacts.mine[1].handle, std::nullopt);
        QCOMPARE(contacts.mine[1].displayName, std::nullopt);
        QCOMPARE(contacts.mine[1].status, ContactStatus::invited);
        QCOMPARE(contacts.helping.size(), 1);
        // Read without a check for presence, since the date is required: failures() expects a
        // helping contact without it to be refused.
        QCOMPARE(contacts.helping[0].since.toUTC(), utc(2025, 2, 14, 18, 30, 0));
        QCOMPARE(contacts.threshold, 2);
        QCOMPARE(contacts.max, 5);

        const ContactInvite invite = ContactInvite::fromJson(fixtures::answer("ContactInvite"));
        QCOMPARE(invite.code, QStringLiteral("K7P2-Q9"));
        QCOMPARE(invite.link, QStringLiteral("https://id.example.test/c/K7P2-Q9"));

        const AliasList aliases = AliasList::fromJson(fixtures::answer("AliasList"));
        QCOMPARE(aliases.items.size(), 2);
        QCOMPARE(aliases.items[0].label, std::optional<QString>(QStringLiteral("Shops")));
        QVERIFY(aliases.items[0].enabled);
        QCOMPARE(aliases.items[1].label, std::nullopt);
        QVERIFY(aliases.forwarding);
        QCOMPARE(aliases.max, 10);
    }

    void activityRecords()
    {
        const ActivityPage page = ActivityPage::fromJson(fixtures::answer("ActivityPage"));
        QCOMPARE(page.next, std::optional<QString>(QStringLiteral("cursor-2")));
        QCOMPARE(page.items.size(), 2);
        const ActivityEvent &first = page.items[0];
        QCOMPARE(first.type, QStringLiteral("signin.approved"));
        QCOMPARE(first.at.toUTC(), utc(2025, 3, 7, 9, 5, 41));
        QCOMPARE(first.actor, std::optional<QString>(QStringLiteral("ANNA-PC")));
        // Meta is a list of pairs rather than a map, and its values are all text. The order
        // counts: "ok" stands before "none", which sorting by key would reverse, so a parser that
        // sorted the keys would fail here.
        QCOMPARE(first.meta, (QList<std::pair<QString, QString>>{
                                 {"client", "Firefox"}, {"n", "3"}, {"ok", "true"}, {"none", "null"}}));
        QCOMPARE(first.metaValue(QStringLiteral("ok")), std::optional<QString>(QStringLiteral("true")));
        // A key that is not there gives nullopt, which differs from the key "none" above, whose
        // value is the text "null".
        QCOMPARE(first.metaValue(QStringLiteral("missing")), std::nullopt);
        const ActivityEvent &second = page.items[1];
        QVERIFY(second.suspicious);
        QCOMPARE(second.at.toUTC(), utc(2025, 3, 6, 11, 0, 0));
        QVERIFY(second.meta.isEmpty());

        Json lastPage = fixtures::answer("ActivityPage");
        // A null cursor is accepted and gives nullopt, while the "next mistyped" row of failures()
        // shows that a number is refused.
        lastPage["next"] = nullptr;
        QCOMPARE(ActivityPage::fromJson(lastPage).next, std::nullopt);
    }

    void signinStatus_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<SigninStatus>("expected");
        // The shared end of every answer: each row opens the object and this adds the date and the
        // closing brace. The date is not compared, but it has to be there, since
        // SigninRequestState is refused without expiresAt.
        const QByteArray expires = ",'expiresAt':'2025-03-07T09:10:41Z'}";
        QTest::newRow("completed") << "{'status':'completed'" + expires << SigninStatus::completed;
        QTest::newRow("pending") << "{'status':'pending'" + expires << SigninStatus::pending;
        // An unknown, missing or mistyped status is not an error; all three are read as expired,
        // so none of them can pass for a completed sign-in.
        QTest::newRow("unknown") << "{'status':'done'" + expires << SigninStatus::expired;
        // Some other member has to stand first, because the shared end begins with a comma.
        QTest::newRow("missing") << "{'other':1" + expires << SigninStatus::expired;
        QTest::newRow("number") << "{'status':3" + expires << SigninStatus::expired;
    }
    void signinStatus()
    {
        QFETCH(QByteArray, answer);
        // QTEST compares the value with the "expected" column of the current row.
        QTEST(SigninRequestState::fromJson(json(answer)).status, "expected");
    }

    void protectionChecks_data()
    {
        QTest::addColumn<QByteArray>("checks");
        QTest::addColumn<QString>("expected");
        // The order is the reverse of an alphabetical one, so sorting by id would show.
        QTest::newRow("server order kept")
            << QByteArray("[{'id':'no_alerts','done':true},{'id':'passkey','done':false}]")
            << "noAlerts=true passkey=false";
        // Both ids map to one check. The first entry stores true, the second finds the check
        // already there and overwrites it with false, so one entry is left and the last value
        // wins.
        QTest::newRow("both spellings are one check")
            << QByteArray("[{'id':'two_devices','done':true},{'id':'twoDevices','done':false}]")
            << "twoDevices=false";
        // The third entry meets passkey again and changes the flag of the first one from false to
        // true. The entry keeps its place before recoveryKey instead of moving to the end.
        QTest::newRow("replaced in place")
            << QByteArray("[{'id':'passkey','done':false},{'id':'recovery_key','done':false},"
                          "{'id':'passkey','done':true}]")
            << "passkey=true recoveryKey=false";
        // An id that is not known is read as noAlerts. Here "2fa" therefore overwrites the first
        // entry, turning its true into false, and adds nothing to the list.
        QTest::newRow("unknown id replaces no_alerts")
            << QByteArray(
                   "[{'id':'no_alerts','done':true},{'id':'passkey','done':true},{'id':'2fa','done':false}]")
            << "noAlerts=false passkey=true";
        QTest::newRow("missing id is no_alerts") << QByteArray("[{'done':true}]") << "noAlerts=true";
        QTest::newRow("empty") << QByteArray("[]") << "";
    }
    void protectionChecks()
    {
        QFETCH(QByteArray, checks);
        // Only the checks are compared; the score of 40 just completes the record.
        const Protection protection = Protection::fromJson(json("{'score':40,'checks':" + checks + "}"));
        QTEST(checksText(protection), "expected");
    }

    void keyMethod_data()
    {
        // Holds a piece of JSON text, not a value. It begins with its own comma and is put in just
        // before the closing brace; an empty piece leaves the member out.
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QByteArray() << "none";
        QTest::newRow("null") << QByteArray(",'keyMethod':null") << "none";
        QTest::newRow("known") << QByteArray(",'keyMethod':'file'") << "file";
        // Text that is not a known method falls back to written, whereas null and an absent member
        // both mean that no method is set. Code that tests keyMethod for presence relies on that
        // difference.
        QTest::newRow("unknown text") << QByteArray(",'keyMethod':'laminated'") << "written";
    }
    void keyMethod()
    {
        QFETCH(QByteArray, member);
        const RecoveryInfo info = RecoveryInfo::fromJson(
            json("{'contactsActive':0,'contactsInvited':0,'threshold':2,'max':5" + member + "}"));
        // The enum is turned into its declared name so that "none" can stand in the same column
        // for an empty optional.
        QTEST(info.keyMethod ? declaredName(*info.keyMethod) : QStringLiteral("none"), "expected");
    }

    // Each row changes one member of a realistic answer (a JSON pointer; no value removes it) and
    // names where the parse must fail. Values marked SECRET must never show in the message.
    void failures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("location");

        // A default-constructed QByteArray is null, and failures() looks for exactly that with
        // isNull(). QByteArray("") would not do: it is empty but not null, so it would be parsed
        // as a new value.
        const QByteArray remove;
        // "Unused" in these row names marks members that are required even though the model does
        // not use them, so leaving one out still fails the parse.
        QTest::newRow("unused member still required") << "Me"
                                                      << "/id" << remove << "Me.id";
        QTest::newRow("required string missing") << "Me"
                                                 << "/handle" << remove << "Me.handle";
        QTest::newRow("required string null") << "Me"
                                              << "/locale" << QByteArray("null") << "Me.locale";
        // Optional means the member may be absent, not that any type will do: an array in place of
        // the text is refused.
        QTest::newRow("optional string mistyped") << "Me"
                                                  << "/email" << QByteArray("[]") << "Me.email";
        // The message has to name the member without quoting the text that could not be read as a
        // date.
        QTest::newRow("unused date unparsable") << "Me"
                                                << "/createdAt" << QByteArray("'SECRET'") << "Me.createdAt";
        QTest::newRow("secret not echoed")
            << "DeviceEnrolled"
            << "/expiresAt" << QByteArray("'tok-SECRET'") << "DeviceEnrolled.expiresAt";
        QTest::newRow("token mistyped") << "DeviceEnrolled"
                                        << "/token" << QByteArray("12345") << "DeviceEnrolled.token";
        // " > " marks the step into a nested record: first the outer record and member, then the
        // inner record's own name and member. The account is parsed as a Me, hence "Me.handle".
        QTest::newRow("nested record") << "DeviceEnrolled"
                                       << "/account/handle" << remove << "DeviceEnrolled.account > Me.handle";
        // Text in place of the whole record fails before the nested parse can name a member, so
        // the location ends at the outer one.
        QTest::newRow("nested record mistyped")
            << "DeviceEnrolled"
            << "/account" << QByteArray("'SECRET'") << "DeviceEnrolled.account";
        QTest::newRow("boolean as text") << "HandleCheck"
                                         << "/available" << QByteArray("'false'") << "HandleCheck.available";
        QTest::newRow("number as text") << "SigninRequestCreated"
                                        << "/number" << QByteArray("'42'") << "SigninRequestCreated.number";
        // 42.0 is a whole number by value, but JSON parsing stores it as a floating-point number,
        // and the model takes integers only.
        QTest::newRow("number with fraction")
            << "SigninRequestCreated"
            << "/number" << QByteArray("42.0") << "SigninRequestCreated.number";
        QTest::newRow("unused date missing") << "SigninRequestState"
                                             << "/expiresAt" << remove << "SigninRequestState.expiresAt";
        QTest::newRow("optional date garbage")
            << "RecoveryRequestState"
            << "/readyAt" << QByteArray("'soon'") << "RecoveryRequestState.readyAt";
        QTest::newRow("numbers not an array") << "Approval"
                                              << "/numbers" << QByteArray("'17,42,88'") << "Approval.numbers";
        QTest::newRow("numbers missing") << "Approval"
                                         << "/numbers" << remove << "Approval.numbers";
        // A bad element is reported under the array's name, without its index, so this row and the
        // next expect the same location.
        QTest::newRow("numbers element fraction") << "Approval"
                                                  << "/numbers/1" << QByteArray("42.5") << "Approval.numbers";
        QTest::newRow("numbers element text") << "Approval"
                                              << "/numbers/0" << QByteArray("'17'") << "Approval.numbers";
        QTest::newRow("optional record mistyped") << "Approval"
                                                  << "/product" << QByteArray("'Mail'") << "Approval.product";
        // A product that is present but incomplete is an error; it must not be quietly treated as
        // an absent one.
        QTest::newRow("optional record incomplete")
            << "Approval"
            << "/product/name" << remove << "Approval.product > ProductRef.name";
        QTest::newRow("unused nested member")
            << "Approval"
            << "/product/clientId" << remove << "Approval.product > ProductRef.clientId";
        QTest::newRow("counts missing") << "Overview"
                                        << "/counts" << remove << "Overview.counts";
        // The counts have no record name of their own, so the path continues with a dot instead of
        // " > ".
        QTest::newRow("count with fraction")
            << "Overview"
            << "/counts/alerts" << QByteArray("1.0") << "Overview.counts.alerts";
        QTest::newRow("products not a list") << "Overview"
                                             << "/products" << QByteArray("{}") << "Overview.products";
        // Changes the second tile, yet the location carries no index, just as with the elements of
        // numbers.
        QTest::newRow("product tile incomplete")
            << "Overview"
            << "/products/1/url" << remove << "Overview.products > ProductTile.url";
        QTest::newRow("protection missing") << "Overview"
                                            << "/protection" << remove << "Overview.protection";
        QTest::newRow("checks missing") << "Protection"
                                        << "/checks" << remove << "Protection.checks";
        // Null is refused, while protectionChecks() accepts an empty array: having no checks must
        // be stated.
        QTest::newRow("checks null") << "Protection"
                                     << "/checks" << QByteArray("null") << "Protection.checks";
        QTest::newRow("check done missing")
            << "Protection"
            << "/checks/0/done" << remove << "Protection.checks > ProtectionCheck.done";
        QTest::newRow("check not an object") << "Protection"
                                             << "/checks/0" << QByteArray("'passkey'") << "Protection.checks";
        QTest::newRow("recovery missing") << "SecurityOverview"
                                          << "/recovery" << remove << "SecurityOverview.recovery";
        QTest::newRow("device flag missing")
            << "SecurityOverview"
            << "/devices/1/online" << remove << "SecurityOverview.devices > DeviceInfo.online";
        QTest::newRow("unused integer missing") << "RecoveryInfo"
                                                << "/max" << remove << "RecoveryInfo.max";
        QTest::newRow("contact date missing")
            << "ContactsOverview"
            << "/helping/0/since" << remove << "ContactsOverview.helping > HelpingContact.since";
        QTest::newRow("invite code missing") << "ContactInvite"
                                             << "/code" << remove << "ContactInvite.code";
        QTest::newRow("unused domain missing") << "AliasList"
                                               << "/domain" << remove << "AliasList.domain";
        QTest::newRow("unused count with fraction")
            << "AliasList"
            << "/items/0/forwarded" << QByteArray("2.0") << "AliasList.items > Alias.forwarded";
        QTest::newRow("meta as array")
            << "ActivityPage"
            << "/items/0/meta" << QByteArray("['a']") << "ActivityPage.items > ActivityEvent.meta";
        QTest::newRow("event type missing")
            << "ActivityPage"
            << "/items/1/type" << remove << "ActivityPage.items > ActivityEvent.type";
        QTest::newRow("next mistyped") << "ActivityPage"
                                       << "/next" << QByteArray("2") << "ActivityPage.next";
        // The empty pointer means the whole answer, which is replaced by an array, so the location
        // is the bare record name. Such a row needs a value: an empty pointer has no last part
        // that could be removed.
        QTest::newRow("not an object") << "Challenge"
                                       << "" << QByteArray("['SECRET']") << "Challenge";
    }
    // Applies the row's change to a copy of the fixture answer, parses it through the same
    // fixtures::parse as everyAnswerParses(), and checks the message. An exception of another type
    // is not caught here, so it fails the test too.
    void failures()
    {
        QFETCH(QString, record);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(QString, location);

        Json answer = fixtures::answer(record);
        const Json::json_pointer at(pointer.toStdString());
        // Erasing goes through the parent: "/account/handle" finds "/account" and erases the key
        // "handle" there. The last part must therefore be a member name and not an array index,
        // which holds for all rows that remove something. Otherwise the pointer itself is
        // assigned, and there an index such as "/numbers/1" works.
        if (value.isNull())
            answer[at.parent_pointer()].erase(at.back());
        else
            answer[at] = json(value);

        try {
            fixtures::parse(record, answer);
            QFAIL("parsed without error");
        } catch (const FormatError &error) {
            const QString message = QString::fromUtf8(error.what());
            // The colon makes the match exact. Without it, a row expecting "Overview.counts" would
            // also accept a message about "Overview.counts.alerts".
            QVERIFY2(message.startsWith(location + QLatin1Char(':')), qPrintable(message));
            // Runs for every row, not just those that put SECRET in: the DeviceEnrolled fixture
            // holds a token and a recovery key with that word, so quoting a neighbouring member
            // would show as well.
            QVERIFY2(!message.contains(QLatin1String("SECRET")), qPrintable(message));
        }
    }

    void membersNotNamedAreIgnored()
    {
        Json answer = fixtures::answer("Me");
        answer["future"] = json("{'nested':[1,2,3]}");
        // A name that merely begins like a known one must not be mixed up with it: handle stays
        // "anna" beside it.
        answer["handle2"] = 5;
        QCOMPARE(Me::fromJson(answer).handle, QStringLiteral("anna"));
    }
};

// Creates a QCoreApplication, as the models need no window system. The .moc file is included after
// the class because Q_OBJECT is used in a source file, not in a header.
QTEST_GUILESS_MAIN(TestModels)
#include "TestModels.moc"
