/*
 * Compares composed texts with expected strings by calling static functions on hand-built values,
 * with no service, session or page. Dates are measured from one fixed moment, and the expected
 * ones come from NFormat with that same moment, so the tests check how parts are chosen and joined
 * rather than the date format. The language is shared state: a test that needs Russian switches to
 * it before composing, and the cleanup puts English back. A function with a _data partner runs
 * once per row.
 */
#include "EventInfo.h"
#include "HistoryViewModel.h"
#include "ProtectionViewModel.h"
#include "SecurityViewModel.h"
#include "l10n/NFormat.h"
#include "system/AppSettings.h"

#include <QTest>

using namespace norvi;

namespace {

// Local time, as no time zone is given. The fixed moment keeps relative texts independent of the
// day the tests run.
const QDateTime kNow(QDate(2026, 3, 5), QTime(14, 0));

void setLanguage(const QString &locale)
{
    AppSettings::instance().setLocale(locale);
}

ActivityEvent eventOf(const QString &type, QList<std::pair<QString, QString>> meta = {})
{
    ActivityEvent event;
    event.type = type;
    event.at = kNow.addSecs(-3600);
    event.meta = std::move(meta);
    return event;
}

} // namespace

// The texts the security page and the protection tab compose in both languages: the history's
// event table, the checks, the rows of devices, sessions and the recovery key; and the rules
// behind them (a check the service left out is open, three avatars at most, the site address).
class TestSecurityTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, also after a failure. A failed QCOMPARE returns at
    // once, so a reset at the end of a test body could be skipped and leave Russian on for the
    // next test.
    void cleanup() { setLanguage(QStringLiteral("en")); }

    // Column names and types must match the QFETCH lines in events(). String literals are decoded
    // as UTF-8 into the QString columns, so the Russian titles can be written out directly.
    void events_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("meta"); // key, value, key, value...
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");

        QTest::newRow("created") << "en"
                                 << "account.created" << QStringList() << "person_add_alt_outlined"
                                 << "Account created";
        QTest::newRow("created ru") << "ru"
                                    << "account.created" << QStringList() << "person_add_alt_outlined"
                                    << "Аккаунт создан";
        QTest::newRow("reported ru") << "ru"
                                     << "signin.reported" << QStringList() << "report_gmailerrorred_rounded"
                                     << "Вход отмечен как «Это не я»";
        QTest::newRow("wrong number") << "en"
                                      << "signin.wrong_number" << QStringList() << "dialpad_rounded"
                                      << "Wrong number when approving a sign-in";
        QTest::newRow("key failed ru") << "ru"
                                       << "recovery.key_failed" << QStringList() << "vpn_key_off_outlined"
                                       << "Неудачная попытка ввести ключ восстановления";
        QTest::newRow("revoked others") << "en"
                                        << "sessions.revoked_others" << QStringList() << "logout_rounded"
                                        << "Signed out on all other devices";
        // The name comes first: with both client c1 and name Mail the title ends in Mail. The next
        // two rows drop the name, then both, giving the client id and finally the bare title
        // without a colon.
        QTest::newRow("app by name") << "en"
                                     << "app.connected" << QStringList{"client", "c1", "name", "Mail"}
                                     << "apps_rounded"
                                     << "App connected: Mail";
        QTest::newRow("app by client")
            << "en"
            << "app.connected" << QStringList{"client", "notes-web"} << "apps_rounded"
            << "App connected: notes-web";
        QTest::newRow("app unnamed") << "en"
                                     << "app.connected" << QStringList() << "apps_rounded"
                                     << "App connected";
        QTest::newRow("app gone ru") << "ru"
                                     << "app.disconnected" << QStringList{"name", "VPN"}
                                     << "apps_outage_rounded"
                                     << "Приложение отключено: VPN";
        // For an added device the platform picks the icon, android a phone and linux or windows a
        // desktop, while the name in the meta stays out of the title.
        QTest::newRow("phone added") << "en"
                                     << "device.added" << QStringList{"name", "Pixel", "platform", "android"}
                                     << "smartphone_outlined"
                                     << "Device added";
        QTest::newRow("linux computer added")
            << "en"
            << "device.added" << QStringList{"name", "Vera's PC", "platform", "linux"}
            << "desktop_windows_outlined"
            << "Device added";
        QTest::newRow("windows computer added ru")
            << "ru"
            << "device.added" << QStringList{"platform", "windows"} << "desktop_windows_outlined"
            << "Устройство добавлено";
        // Unknown types, and types that differ only in case, show as themselves.
        QTest::newRow("unknown") << "en"
                                 << "foo.bar" << QStringList() << "circle_outlined"
                                 << "foo.bar";
        QTest::newRow("unknown ru") << "ru"
                                    << "foo.bar" << QStringList() << "circle_outlined"
                                    << "foo.bar";
        QTest::newRow("case matters") << "en"
                                      << "Device.Added" << QStringList() << "circle_outlined"
                                      << "Device.Added";
    }
    void events()
    {
        QFETCH(QString, locale);
        QFETCH(QString, type);
        QFETCH(QStringList, meta);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        setLanguage(locale);
        QList<std::pair<QString, QString>> pairs;
        // Takes key and value together: client, c1, name, Mail gives (client, c1) at i = 0 and
        // (name, Mail) at i = 2. The i + 1 bound drops a key without a value instead of reading
        // past the end.
        for (int i = 0; i + 1 < meta.size(); i += 2)
            pairs.append({meta.at(i), meta.at(i + 1)});
        const EventInfo info = EventInfo::of(eventOf(type, pairs));
        QCOMPARE(info.icon, icon);
        QCOMPARE(info.title, title);
    }

    void eventDetail()
    {
        ActivityEvent event = eventOf(QStringLiteral("signin.approved"));
        event.actor = QStringLiteral("Firefox");
        event.ip = QStringLiteral("10.0.0.7");
        event.location = QStringLiteral("Berlin");
        const QString date = NFormat::fullDate(event.at.toLocalTime(), kNow);
        QCOMPARE(HistoryViewModel::detailOf(event, kNow), QStringLiteral("Firefox · Berlin · ") + date);
        // An empty location counts as none, which brings the address back.
        event.location = QString();
        QCOMPARE(HistoryViewModel::detailOf(event, kNow), QStringLiteral("Firefox · 10.0.0.7 · ") + date);
        event.actor.reset();
        event.ip.reset();
        QCOMPARE(HistoryViewModel::detailOf(event, kNow), date);
    }

    // Covers the Russian plural rule, which looks at the last digit and the last two. 1 and 21
    // take the singular, 2 and 22 the form for two to four, 5 the form for many; 11 ends in 1 but
    // takes the form for many too.
    void contactsCheckText_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("russian");
        QTest::newRow("1") << 1 << "Добавьте минимум 1 контакт";
        QTest::newRow("2") << 2 << "Добавьте минимум 2 контакта";
        QTest::newRow("5") << 5 << "Добавьте минимум 5 контактов";
        QTest::newRow("11") << 11 << "Добавьте минимум 11 контактов";
        QTest::newRow("21") << 21 << "Добавьте минимум 21 контакт";
        QTest::newRow("22") << 22 << "Добавьте минимум 22 контакта";
    }
    void contactsCheckText()
    {
        QFETCH(int, threshold);
        QFETCH(QString, russian);
        setLanguage(QStringLiteral("ru"));
        QCOMPARE(ProtectionViewModel::checkText(ProtectionCheck::trustedContacts, false, threshold), russian);
        setLanguage(QStringLiteral("en"));
        QCOMPARE(ProtectionViewModel::checkText(ProtectionCheck::trustedContacts, false, threshold),
                 QStringLiteral("Add at least %1 contacts").arg(threshold));
    }

    // Only an explicit true is done: a check the answer left out, or false, is open.
    void aMissingCheckIsOpen()
    {
        Protection protection;
        protection.checks = {{ProtectionCheck::passkey, true}, {ProtectionCheck::twoDevices, false}};
        QVERIFY(ProtectionViewModel::isDone(protection, ProtectionCheck::passkey));
        QVERIFY(!ProtectionViewModel::isDone(protection, ProtectionCheck::twoDevices));
        QVERIFY(!ProtectionViewModel::isDone(protection, ProtectionCheck::noAlerts));
        QCOMPARE(ProtectionViewModel::actionLabel(ProtectionCheck::noAlerts), QString());
    }

    // The account path is appended to the service address: a trailing slash must not turn into a
    // double one, and a port and a base path are kept, so /norvi becomes /norvi/account.
    void accountSite_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("site");
        QTest::newRow("bare") << "https://id.norvi.com"
                              << "https://id.norvi.com/account";
        QTest::newRow("trailing slash") << "https://id.norvi.com/"
                                        << "https://id.norvi.com/account";
        QTest::newRow("port and path") << "http://127.0.0.1:8443/norvi"
                                       << "http://127.0.0.1:8443/norvi/account";
        QTest::newRow("none") << ""
                              << "";
    }
    void accountSite()
    {
        QFETCH(QString, service);
        QFETCH(QString, site);
        QCOMPARE(ProtectionViewModel::accountSite(QUrl(service)).toString(), site);
    }

    void recoveryKeyLine()
    {
        RecoveryInfo recovery;
        QCOMPARE(SecurityViewModel::keyLineOf(recovery, kNow),
                 QStringLiteral("Without it, regaining access is harder"));
        // Stored in UTC, while the expected date is built from local time: the line has to convert
        // before formatting, or the two could differ in other time zones.
        recovery.keySavedAt = kNow.addDays(-1).toUTC();
        const QString date = NFormat::fullDate(kNow.addDays(-1), kNow);
        // Saved without a recorded method: the date alone.
        QCOMPARE(SecurityViewModel::keyLineOf(recovery, kNow), date);
        recovery.keyMethod = RecoverySaveMethod::file;
        QCOMPARE(SecurityViewModel::keyLineOf(recovery, kNow), QStringLiteral("saved to a file · ") + date);
        // The date is formatted again below, not reused, because the earlier string was made while
        // English was set.
        setLanguage(QStringLiteral("ru"));
        recovery.keyMethod = RecoverySaveMethod::written;
        QCOMPARE(SecurityViewModel::keyLineOf(recovery, kNow),
                 QStringLiteral("записан от руки · ") + NFormat::fullDate(kNow.addDays(-1), kNow));
    }

    // The rows fix the precedence: this device wins over online, and online over the last-seen
    // time.
    void deviceStatus_data()
    {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<QString>("status");
        QTest::newRow("this one, online too") << true << true << true << "this device";
        QTest::newRow("online") << false << true << true << "online";
        QTest::newRow("seen") << false << false << true << "";
        QTest::newRow("never seen") << false << false << false << "never seen";
    }
    void deviceStatus()
    {
        QFETCH(bool, current);
        QFETCH(bool, online);
        QFETCH(bool, seen);
        QFETCH(QString, status);
        DeviceInfo device;
        device.current = current;
        device.online = online;
        if (seen)
            device.lastSeenAt = kNow.addSecs(-2 * 86400);
        // An empty status in a row asks for the relative time instead. Such a row must have seen
        // set, since lastSeenAt is read here; it lies 2 * 86400 = 172800 seconds, or two days,
        // back.
        const QString expected = status.isEmpty() ? NFormat::ago(*device.lastSeenAt, kNow) : status;
        QCOMPARE(SecurityViewModel::deviceStatusText(device, kNow), expected);
    }

    // One session is filled in step by step, so each comparison depends on the fields set before
    // it. The line runs marker, place, time, and the time is the creation date until the session
    // has been seen.
    void sessionDetail()
    {
        WebSessionInfo session;
        session.createdAt = kNow.addDays(-3);
        const QString created = NFormat::fullDate(session.createdAt, kNow);
        QCOMPARE(SecurityViewModel::sessionDetailText(session, kNow), created);
        session.current = true;
        session.ip = QStringLiteral("10.0.0.7");
        QCOMPARE(SecurityViewModel::sessionDetailText(session, kNow),
                 QStringLiteral("this session · 10.0.0.7 · ") + created);
        session.location = QStringLiteral("");
        // The last-seen time replaces the creation date and is shown relative to kNow, here 120
        // seconds back.
        session.lastSeenAt = kNow.addSecs(-120);
        QCOMPARE(SecurityViewModel::sessionDetailText(session, kNow),
                 QStringLiteral("this session · 10.0.0.7 · ") + NFormat::ago(*session.lastSeenAt, kNow));
        // The location now takes the address's place. Only the beginning is compared, as the time
        // was checked above.
        session.location = QStringLiteral("Berlin");
        QVERIFY(SecurityViewModel::sessionDetailText(session, kNow)
                    .startsWith(QStringLiteral("this session · Berlin · ")));
    }

    void passkeyUse()
    {
        PasskeyInfo passkey;
        QCOMPARE(SecurityViewModel::passkeyUsedText(passkey, kNow), QStringLiteral("not used yet"));
        passkey.lastUsedAt = kNow.addSecs(-3 * 86400);
        QCOMPARE(SecurityViewModel::passkeyUsedText(passkey, kNow),
                 QStringLiteral("used ") + NFormat::ago(*passkey.lastUsedAt, kNow));
        setLanguage(QStringLiteral("ru"));
        passkey.lastUsedAt.reset();
        QCOMPARE(SecurityViewModel::passkeyUsedText(passkey, kNow), QStringLiteral("ещё не использовался"));
    }

    // Four active contacts and an invitation: the first three active ones, in order.
    void threeAvatarsAtMost()
    {
        QList<TrustedContact> mine;
        // The invitation sits between the first two active contacts, so filtering has to come
        // before cutting. Taking the first three entries and filtering those would leave only anna
        // and boris.
        for (const char *handle : {"anna", "", "boris", "clara", "dmitri"}) {
            TrustedContact contact;
            contact.id = QString::fromLatin1(handle);
            contact.status = *handle ? ContactStatus::active : ContactStatus::invited;
            mine.append(contact);
        }
        const QList<TrustedContact> shown = SecurityViewModel::avatarContacts(mine);
        // Compared before the entries are read: a wrong size ends the test here, so at(2) is not
        // reached on a shorter list.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).id, QStringLiteral("anna"));
        QCOMPARE(shown.at(1).id, QStringLiteral("boris"));
        QCOMPARE(shown.at(2).id, QStringLiteral("clara"));
    }
};

// A QCoreApplication is enough, as nothing here opens a window. The moc include follows the class
// because a Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestSecurityTexts)
#include "TestSecurityTexts.moc"
