/*
 * Checks DBusNotifier against a mock notification server: what it sends, which notifications it
 * believes are shown, and how it reacts to the server's signals. init() gives each test a fresh
 * bus, manual clock and notifier, but the tests start the server themselves, so that some can
 * begin without one. They run the notifier's tasks to their end with runTask(), then read the
 * mock's call log through calls() or make it send signals through emitFromServer(). The ids given
 * to show() are the program's own; the server's ids differ, and lastServerId() works them out from
 * the log.
 */
#include "PrivateBus.h"
#include "RunTask.h"
#include "linux/DBusNotifier.h"
#include "time/ManualClock.h"

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QtTest>

using namespace norvi;
using norvi::test::runTask;
using namespace std::chrono_literals;

namespace {

const QString server = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");

// The first and last strings come back in the Notify call that
// showPassesTheNotificationToTheServer() expects: the name also labels the default action, and the
// last is both icon and desktop entry.
NotifierRegistration registration()
{
    return {"Norvi ID",
            "Norvi.NorviID",
            "{00000000-0000-0000-0000-000000000000}",
            "Sign-in requests",
            "Requests to confirm a sign-in and security alerts",
            "id.norvi.Desktop"};
}

// Text and payload are the same for every id, so a test that must tell two notifications apart by
// payload builds one of them itself.
Notification approval(int id, std::optional<std::chrono::milliseconds> timeout = std::nullopt)
{
    return {id, "Is this you signing in?", "Mail web · NorviMail", "approval:a1", timeout};
}

} // namespace

class TestDBusNotifier : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<DBusNotifier> m_notifier;

    bool startServer(const QString &parameters = {})
    {
        // Empty parameters leave the template's own defaults in place.
        return m_bus->startMock(QStringLiteral("notification_daemon"), server, parameters);
    }
    QList<QVariantList> calls(const QString &method)
    {
        return m_bus->methodCalls(server, serverPath, method);
    }
    // The server's id of the last notification it was asked to show.
    quint32 lastServerId()
    {
        const auto notify = calls("Notify");
        if (notify.isEmpty())
            return 0;
        // The mock hands out 1, 2, 3 ... and keeps the id of a replaced notification.
        quint32 next = 0;
        // Argument 1 of Notify is the id to replace, 0 for a new notification. Showing 7, 8 and 7
        // again logs 0, 0 and 1, which gives the ids 1, 2 and 1, so the result is 1.
        quint32 id = 0;
        for (const QVariantList &args : notify)
            id = args.at(1).toUInt() ? args.at(1).toUInt() : ++next;
        return id;
    }
    bool emitFromServer(const QString &name, const QString &signature, const QVariantList &args)
    {
        // The service name doubles as the interface name, hence server appears twice.
        return m_bus->emitSignal(server, serverPath, server, name, signature, args);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class, so a machine without the
        // tools reports no failures.
        if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void init()
    {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(m_bus->start(), qPrintable(m_bus->failure()));
        m_clock = std::make_unique<ManualClock>();
        // The notifier has a connection of its own, apart from those the helpers use, and it is
        // given the clock by reference, so the clock has to outlive it.
        m_notifier = std::make_unique<DBusNotifier>(m_bus->connect(), *m_clock);
    }

    void cleanup()
    {
        // Reverse order of init(): the notifier goes while its clock and bus still exist.
        m_notifier.reset();
        m_clock.reset();
        m_bus.reset();
    }

    void showPassesTheNotificationToTheServer()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QCOMPARE(runTask(m_notifier->show(approval(7, 90s))), true);
        // In order: name, id to replace, icon, summary, body, actions as key and label pairs,
        // hints, and the time-out in milliseconds. The 90 s become 90000, and 0 asks for a new
        // notification.
        QCOMPARE(calls("Notify"),
                 (QList<QVariantList>{{"Norvi ID", 0u, "id.norvi.Desktop", "Is this you signing in?",
                                       "Mail web · NorviMail", QStringList{"default", "Norvi ID"},
                                       QVariantMap{{"desktop-entry", "id.norvi.Desktop"}}, 90000}}));
        QCOMPARE(runTask(m_notifier->show(Notification{8, "t", "b", "recovery", std::nullopt})), true);
        // Without a time-out the notifier sends -1, which leaves the expiry to the server.
        QCOMPARE(calls("Notify").at(1).at(7), QVariant(-1));
        QCOMPARE(m_notifier->shownIds().size(), 2);
    }

    void bodyIsEscapedWhereTheServerReadsMarkup_data()
    {
        QTest::addColumn<QString>("capabilities");
        QTest::addColumn<QString>("body");
        // Only the angle brackets and the ampersand are replaced; the quotes stay as they are.
        QTest::newRow("markup") << "body body-markup actions"
                                << "&lt;a href=\"x\"&gt;Eve&lt;/a&gt; &amp; co";
        QTest::newRow("plain text") << "body actions"
                                    << "<a href=\"x\">Eve</a> & co";
    }
    void bodyIsEscapedWhereTheServerReadsMarkup()
    {
        QFETCH(QString, capabilities);
        // The template takes the capabilities as one string separated by spaces, so the data row
        // decides whether this server claims to read markup.
        QVERIFY(startServer(QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities)));
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        Notification n{3, "<b>title</b>", "<a href=\"x\">Eve</a> & co", "assist:r1", std::nullopt};
        QCOMPARE(runTask(m_notifier->show(n)), true);
        // value(0) gives an empty list when no call was logged, so the comparisons below fail
        // instead of reading out of range.
        const QVariantList args = calls("Notify").value(0);
        QCOMPARE(args.value(3).toString(), "<b>title</b>"); // the summary is never markup
        QTEST(args.value(4).toString(), "body");
    }

    void sameIdReplacesAndCancelWithdraws()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        // Taken before 8 is shown, because lastServerId() knows only the latest notification.
        const quint32 first = lastServerId();
        QCOMPARE(runTask(m_notifier->show(approval(8))), true);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        const auto notify = calls("Notify");
        QCOMPARE(notify.size(), 3);
        // An id not yet shown asks for a new notification, while the second show of 7 names the
        // server id that the first one got.
        QCOMPARE(notify.at(1).at(1).toUInt(), 0u);
        QCOMPARE(notify.at(2).at(1).toUInt(), first);

        QCOMPARE(runTask(m_notifier->cancel(7)), true);
        QCOMPARE(calls("CloseNotification"), (QList<QVariantList>{{int(first)}}));
        QCOMPARE(m_notifier->shownIds(), QList<int>{8});
        // Nothing to withdraw: no call, no failure.
        QCOMPARE(runTask(m_notifier->cancel(7)), true);
        QCOMPARE(runTask(m_notifier->cancel(12345)), true);
        QCOMPARE(calls("CloseNotification").size(), 1);

        QCOMPARE(runTask(m_notifier->show(approval(9))), true);
        QCOMPARE(runTask(m_notifier->cancelAll()), true);
        // 8 and 9 were still shown, so cancelAll() adds two calls to the one made for 7.
        QCOMPARE(calls("CloseNotification").size(), 3);
        QVERIFY(m_notifier->shownIds().isEmpty());
    }

    void cancelRightAfterShowWithdrawsIt()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        // Neither waits for the other, as when a request closes while its notification is posted.
        auto shown = m_notifier->show(approval(7));
        // A task runs from the call up to its first wait, so this cancel starts before the event
        // loop has turned to bring the server's answer to show(). Treating 7 as not shown yet
        // would leave it on the screen, and the log below would hold no CloseNotification.
        auto cancelled = m_notifier->cancel(7);
        QCOMPARE(runTask(std::move(shown)), true);
        QCOMPARE(runTask(std::move(cancelled)), true);
        QCOMPARE(calls("CloseNotification"), (QList<QVariantList>{{int(lastServerId())}}));
        QVERIFY(m_notifier->shownIds().isEmpty());
    }

    void serverIgnoringTheReplacementLeavesOneNotification()
    {
        QVERIFY(startServer());
        // A server that numbers every notification anew.
        QVERIFY(m_bus
                    ->callMock(server, serverPath, "AddMethod",
                               {"", "Notify", "susssasa{sv}i", "u", "ret = self.next_id\nself.next_id += 1"})
                    .type() == QDBusMessage::ReplyMessage);
        // With the method added above, the two shows get the ids 1 and 2, although the second asks
        // to replace the first.
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        // The answer carried a new id, so the notifier closes the old notification itself;
        // otherwise two would stay on the screen for one id.
        QCOMPARE(calls("CloseNotification"), (QList<QVariantList>{{1}}));
        QCOMPARE(runTask(m_notifier->cancel(7)), true);
        // The notifier has to remember the newer id, since cancelling closes 2 and not 1 again.
        QCOMPARE(calls("CloseNotification"), (QList<QVariantList>{{1}, {2}}));
    }

    void clickOnANotificationReportsItsPayload()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QSignalSpy activated(m_notifier.get(), &Notifier::activated);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        const quint32 first = lastServerId();
        // A payload other than that of 7 lets the check at the end tell which of the two was
        // reported.
        QCOMPARE(runTask(m_notifier->show(Notification{8, "t", "b", "assist:r1", std::nullopt})), true);
        const quint32 sid = lastServerId();

        // Another program on the bus cannot pose as the server.
        QDBusConnection intruder = m_bus->connect();
        // Path, interface and signal name match the server's real signal, and so do the arguments;
        // only the sender differs.
        QDBusMessage fake = QDBusMessage::createSignal(serverPath, server, "ActionInvoked");
        fake << sid << QString("default");
        QVERIFY(intruder.send(fake));
        // The bus answers the intruder's next call only once it has passed the fake on: the fake
        // reaches the notifier before anything the server sends from here on.
        QVERIFY(intruder.interface()->isServiceRegistered(server).isValid());
        // Another action, and a notification that is not ours, are no click on ours.
        QVERIFY(emitFromServer("ActionInvoked", "us", {QVariant::fromValue<quint32>(sid), "other"}));
        QVERIFY(emitFromServer("ActionInvoked", "us", {QVariant::fromValue<quint32>(999), "default"}));
        QVERIFY(emitFromServer("ActionInvoked", "us", {QVariant::fromValue<quint32>(sid), "default"}));
        // The server's signals arrive in the order it sent them: once the notifier knows the
        // first notification closed, it has handled every signal before that one.
        QVERIFY(emitFromServer("NotificationClosed", "uu",
                               {QVariant::fromValue<quint32>(first), QVariant::fromValue<quint32>(2)}));
        QTRY_VERIFY(!m_notifier->shownIds().contains(7));
        // Four ActionInvoked signals went out: the fake, another action, an unknown id and the
        // real click. Only the last may count.
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), "assist:r1");
        // The second argument is the activation token, empty here because the server sent none.
        QCOMPARE(activated.at(0).at(1).toString(), QString());
    }

    // A server that can hand over a window's right to come forward sends its token just before
    // the click; the click reports it. A token for another notification, one from a program posing
    // as the server, or a token of the wrong shape is not passed on.
    void clickCarriesTheServersActivationToken()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QSignalSpy activated(m_notifier.get(), &Notifier::activated);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        const quint32 sid = lastServerId();
        const auto id = QVariant::fromValue<quint32>(sid);
        // Sends one click and returns the token it was reported with. The spy is cleared first, so
        // at(0) belongs to this click. A lost click gives a text of its own, because an empty
        // string already means a click without a token.
        const auto click = [&] {
            activated.clear();
            if (!emitFromServer("ActionInvoked", "us", {id, "default"}) || !activated.wait(10000))
                return QStringLiteral("no click");
            return activated.at(0).at(1).toString();
        };

        QVERIFY(emitFromServer("ActivationToken", "us", {id, "token-1"}));
        QCOMPARE(click(), QStringLiteral("token-1"));
        // Used once: the next click without its own token has none.
        QCOMPARE(click(), QString());

        // The token names a notification other than the one clicked, so it must not be attached to
        // this click.
        QVERIFY(emitFromServer("ActivationToken", "us", {QVariant::fromValue<quint32>(999), "token-2"}));
        QCOMPARE(click(), QString());

        QDBusConnection intruder = m_bus->connect();
        QDBusMessage fake = QDBusMessage::createSignal(serverPath, server, "ActivationToken");
        fake << sid << QString("token-3");
        QVERIFY(intruder.send(fake));
        QCOMPARE(click(), QString());

        // Sender and id are right this time, so only the space in the token can be the reason for
        // dropping it.
        QVERIFY(emitFromServer("ActivationToken", "us", {id, "two words"}));
        QCOMPARE(click(), QString());
    }

    void notificationClosedByTheServerIsForgotten()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        // Reason 2 stands for a notification dismissed by the user.
        QVERIFY(
            emitFromServer("NotificationClosed", "uu",
                           {QVariant::fromValue<quint32>(lastServerId()), QVariant::fromValue<quint32>(2)}));
        QTRY_VERIFY(m_notifier->shownIds().isEmpty());
        // Cancelling what the server has already closed succeeds without a call.
        QCOMPARE(runTask(m_notifier->cancel(7)), true);
        QVERIFY(calls("CloseNotification").isEmpty());
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        // The old server id was forgotten, so the same program id asks for a new notification
        // instead of replacing a closed one.
        QCOMPARE(calls("Notify").at(1).at(1).toUInt(), 0u);
    }

    void expiryIsEnforcedOnTheClock()
    {
        QVERIFY(startServer());
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QCOMPARE(runTask(m_notifier->show(approval(7, 30s))), true);
        QCOMPARE(runTask(m_notifier->show(approval(8, 60s))), true);
        // One second short of the limit of 7, so nothing may be withdrawn yet.
        m_clock->advance(29s);
        QVERIFY(calls("CloseNotification").isEmpty());
        m_clock->advance(1s);
        // At 30 s only 7 is due. The check is retried because withdrawing takes an exchange with
        // the server, for which the event loop has to turn.
        QTRY_COMPARE(m_notifier->shownIds(), QList<int>{8});
        QCOMPARE(calls("CloseNotification").size(), 1);

        // Shown again without a time-out, it stays.
        QCOMPARE(runTask(m_notifier->show(approval(8))), true);
        // The clock goes from 30 s to 150 s, well past the 60 s limit of the first show of 8; had
        // that limit survived the second show, 8 would be withdrawn here.
        m_clock->advance(2min);
        QCOMPARE(m_notifier->shownIds(), QList<int>{8});
        QCOMPARE(calls("CloseNotification").size(), 1);
        // Nothing is left pending: 7 has expired and 8 no longer has a limit.
        QCOMPARE(m_clock->activeTimers(), 0);
    }

    void missingServerFailsQuietlyAndMayComeLater()
    {
        // A bus without a notification server is enough for initialize() to succeed; the absence
        // shows only when show() returns false.
        QCOMPARE(runTask(m_notifier->initialize(registration())), true);
        QCOMPARE(runTask(m_notifier->show(approval(7))), false);
        QCOMPARE(runTask(m_notifier->cancel(7)), true);

        QVERIFY(startServer());
        // The same notifier works without a second initialize() once the server is there.
        QCOMPARE(runTask(m_notifier->show(approval(7))), true);
        // Clicks reach us from a server that started after we began listening.
        QSignalSpy activated(m_notifier.get(), &Notifier::activated);
        QVERIFY(
            emitFromServer("ActionInvoked", "us", {QVariant::fromValue<quint32>(lastServerId()), "default"}));
        QVERIFY(activated.wait(10000));
        QCOMPARE(activated.at(0).at(0).toString(), "approval:a1");
        // The server goes away and takes its notifications with it.
        m_bus->stopMock(server);
        // stopMock() has waited for the name to leave the bus, so this cancel meets no server. It
        // still succeeds, and 7 no longer counts as shown.
        QCOMPARE(runTask(m_notifier->cancel(7)), true);
        QVERIFY(m_notifier->shownIds().isEmpty());
    }

    void noBusMeansNoNotifications()
    {
        // No bus listens at this address, so the notifier gets a connection that is not connected.
        // Unlike with a missing server, initialize() itself reports false.
        DBusNotifier offline(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                           QStringLiteral("norvi-test-offline")),
                             *m_clock);
        QCOMPARE(runTask(offline.initialize(registration())), false);
        QCOMPARE(runTask(offline.show(approval(7))), false);
        // Nothing was shown, so there is nothing to withdraw and both cancels succeed even
        // offline.
        QCOMPARE(runTask(offline.cancel(7)), true);
        QCOMPARE(runTask(offline.cancelAll()), true);
        // This connection was not made by PrivateBus::connect(), so the bus's destructor does not
        // know its name and the test removes it itself.
        QDBusConnection::disconnectFromBus(QStringLiteral("norvi-test-offline"));
    }
};

// Runs with a QCoreApplication: the tests need an event loop for D-Bus, but no display.
QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "TestDBusNotifier.moc"
